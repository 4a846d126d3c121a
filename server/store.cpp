#include "server/store.h"

#include "server/store_filter.h"

namespace server {

using detail::bindFilter;
using detail::whereOf;

namespace {

// Every statement uses IF NOT EXISTS, so the script can run on each open and again after BulkFill
// has dropped indexes: existing tables and rows stay, and only missing objects are created. The
// link tables account_units, switch_groups and friends carry a pos column so a list keeps the
// order it was set in. Their composite primary key rejects the same pair twice.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, password TEXT NOT NULL,
  level INTEGER NOT NULL, a1 INTEGER NOT NULL DEFAULT 0, a2 INTEGER NOT NULL DEFAULT 0,
  a3 INTEGER NOT NULL DEFAULT 0, short_text TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS accounts_a1 ON accounts(a1);
CREATE INDEX IF NOT EXISTS accounts_a2 ON accounts(a2);
CREATE INDEX IF NOT EXISTS accounts_a3 ON accounts(a3);
CREATE TABLE IF NOT EXISTS account_units (
  account INTEGER NOT NULL, unit INTEGER NOT NULL, pos INTEGER NOT NULL,
  PRIMARY KEY (account, unit));
CREATE INDEX IF NOT EXISTS account_units_unit ON account_units(unit);
CREATE TABLE IF NOT EXISTS units (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, owner INTEGER NOT NULL, a1 INTEGER NOT NULL,
  a2 INTEGER NOT NULL, remark TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS units_owner ON units(owner);
CREATE TABLE IF NOT EXISTS talk_groups (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, owner INTEGER NOT NULL, a1 INTEGER NOT NULL,
  a2 INTEGER NOT NULL, remark TEXT NOT NULL DEFAULT '', recording INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS talk_groups_owner ON talk_groups(owner);
CREATE TABLE IF NOT EXISTS device_types (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, text TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS devices (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, serial TEXT NOT NULL UNIQUE,
  type INTEGER NOT NULL, sim TEXT NOT NULL, inner_name TEXT NOT NULL, remark TEXT NOT NULL,
  owner INTEGER NOT NULL, a1 INTEGER NOT NULL, a2 INTEGER NOT NULL, unit INTEGER NOT NULL,
  grp INTEGER NOT NULL, renewal TEXT NOT NULL, expiry TEXT NOT NULL, registered TEXT NOT NULL,
  point_call INTEGER NOT NULL DEFAULT 0,
  st1 TEXT NOT NULL DEFAULT '', st2 TEXT NOT NULL DEFAULT '', st3 TEXT NOT NULL DEFAULT '',
  st4 TEXT NOT NULL DEFAULT '', st5 TEXT NOT NULL DEFAULT '', st6 TEXT NOT NULL DEFAULT '',
  sv1 INTEGER NOT NULL DEFAULT 0, sv2 INTEGER NOT NULL DEFAULT 0, sv3 INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS devices_owner ON devices(owner);
CREATE INDEX IF NOT EXISTS devices_a1 ON devices(a1);
CREATE INDEX IF NOT EXISTS devices_a2 ON devices(a2);
CREATE INDEX IF NOT EXISTS devices_unit ON devices(unit);
CREATE INDEX IF NOT EXISTS devices_grp ON devices(grp);
CREATE TABLE IF NOT EXISTS switch_groups (
  device INTEGER NOT NULL, grp INTEGER NOT NULL, pos INTEGER NOT NULL,
  PRIMARY KEY (device, grp));
CREATE INDEX IF NOT EXISTS switch_groups_grp ON switch_groups(grp);
CREATE TABLE IF NOT EXISTS friends (
  device INTEGER NOT NULL, friend INTEGER NOT NULL, pos INTEGER NOT NULL,
  PRIMARY KEY (device, friend));
CREATE INDEX IF NOT EXISTS friends_friend ON friends(friend);
CREATE TABLE IF NOT EXISTS service_devices (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, serial TEXT NOT NULL UNIQUE, type INTEGER NOT NULL,
  sim TEXT NOT NULL, remark TEXT NOT NULL, owner INTEGER NOT NULL, a1 INTEGER NOT NULL,
  a2 INTEGER NOT NULL, extra INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS service_devices_owner ON service_devices(owner);
CREATE TABLE IF NOT EXISTS renewals (
  id INTEGER PRIMARY KEY, device INTEGER NOT NULL, months INTEGER NOT NULL,
  amount INTEGER NOT NULL, kind INTEGER NOT NULL, total INTEGER NOT NULL, day TEXT NOT NULL,
  by_account INTEGER NOT NULL);
)SQL";

// The trailing space lets callers append a WHERE clause directly. readAccount reads by these
// positions, so the two must change together.
const char* const kAccountColumns =
    "SELECT id, name, password, level, a1, a2, a3, short_text, created, remark FROM accounts ";

// Index i reads the i-th column of kAccountColumns; for example, index 4, the a1 column, fills
// ancestor1.
Account readAccount(const Query& q) {
    Account a;
    a.id = q.integer(0);
    a.name = q.text(1);
    a.password = q.text(2);
    a.level = q.integer(3);
    a.ancestor1 = q.integer(4);
    a.ancestor2 = q.integer(5);
    a.ancestor3 = q.integer(6);
    a.shortText = q.text(7);
    a.created = q.text(8);
    a.remark = q.text(9);
    return a;
}

// Values are given in column order id, name, owner, a1, a2, remark, so Unit's initialisation order
// must match kUnitColumns.
Unit readUnit(const Query& q) {
    return Unit{q.integer(0), q.text(1), q.integer(2), q.integer(3), q.integer(4), q.text(5)};
}

// Same as readUnit, with the seventh column, recording, last; the order must match kGroupColumns.
Group readGroup(const Query& q) {
    return Group{q.integer(0), q.text(1), q.integer(2), q.integer(3),
                 q.integer(4), q.text(5), q.integer(6)};
}

const char* const kUnitColumns = "SELECT id, name, owner, a1, a2, remark FROM units ";
const char* const kGroupColumns =
    "SELECT id, name, owner, a1, a2, remark, recording FROM talk_groups ";

// Steps the query until next() returns false and converts each row with read. No error state is
// checked here, so a query that stops early returns the rows read so far.
template <class R, class Read>
std::vector<R> collect(Query& q, Read read) {
    std::vector<R> out;
    while (q.next()) out.push_back(read(q));
    return out;
}

// Reads column 0 of each row as an int, for the single-column id lists.
std::vector<int> collectInts(Query& q) {
    std::vector<int> out;
    while (q.next()) out.push_back(q.integer(0));
    return out;
}

}  // namespace

// Returns null, with error filled, when the database cannot be opened or the schema fails. On
// success the Store owns the Database.
std::unique_ptr<Store> Store::open(const std::string& path, std::string& error) {
    auto db = Database::open(path, error);
    if (!db) return nullptr;
    std::unique_ptr<Store> store(new Store(std::move(db)));
    // WAL keeps readers cheap and a commit durable across a crash of the process.
    if (path != ":memory:") {
        store->m_db->exec("PRAGMA journal_mode=WAL");
        store->m_db->exec("PRAGMA synchronous=NORMAL");
    }
    if (!store->createSchema()) {
        error = store->m_db->lastError();
        return nullptr;
    }
    return store;
}

namespace {
int pragmaValue(Database& db, const char* sql) {
    Query q = db.query(sql);
    return q.next() ? q.integer(0) : 0;
}

// Text form, used for journal_mode, which reports a mode name; empty when no row comes back.
std::string pragmaText(Database& db, const char* sql) {
    Query q = db.query(sql);
    return q.next() ? q.text(0) : std::string();
}

// The indexes of the devices table that no constraint needs (see kSchema).
const char* const kDeviceIndexes[] = {"devices_owner", "devices_a1", "devices_a2", "devices_unit",
                                      "devices_grp"};
}  // namespace

// The current synchronous and cache_size are read in the initializer list, before the body changes
// them, so the destructor can put them back.
Store::BulkFill::BulkFill(Store& store)
    : m_store(store),
      m_synchronous(pragmaValue(*store.m_db, "PRAGMA synchronous")),
      m_cacheSize(pragmaValue(*store.m_db, "PRAGMA cache_size")) {
    Database& db = *m_store.m_db;
    // Only a database found in WAL mode is switched to MEMORY and later back; any other journal
    // mode is left alone.
    m_wal = pragmaText(db, "PRAGMA journal_mode") == "wal";
    // A write-ahead log would take every page of the fill once more and copy it into the
    // file at the next checkpoint; the fill's undo journal is small, as it only adds pages.
    if (m_wal) db.exec("PRAGMA journal_mode=MEMORY");
    // Syncs are skipped until the destructor restores the saved value.
    db.exec("PRAGMA synchronous=OFF");
    // Negative: KiB. Enough for the unique indexes of a million devices.
    db.exec("PRAGMA cache_size=-262144");
    // Building an index once from sorted rows is cheaper than keeping it up to date
    // through every insert; createSchema() makes them again.
    for (const char* index : kDeviceIndexes)
        db.exec((std::string("DROP INDEX IF EXISTS ") + index).c_str());
}

// Rebuilds the dropped indexes first, while syncs are still off and the cache is still large. It
// then restores synchronous, then cache_size, and last the journal mode. A failing createSchema()
// goes unreported, since a destructor returns nothing.
Store::BulkFill::~BulkFill() {
    Database& db = *m_store.m_db;
    m_store.createSchema();
    db.exec(("PRAGMA synchronous=" + std::to_string(m_synchronous)).c_str());
    db.exec(("PRAGMA cache_size=" + std::to_string(m_cacheSize)).c_str());
    // Switches back only when the constructor found WAL.
    if (m_wal) db.exec("PRAGMA journal_mode=WAL");
}

// Runs the whole kSchema script in one exec call; false when a statement in it fails.
bool Store::createSchema() {
    return m_db->exec(kSchema);
}

// ---- accounts ---------------------------------------------------------------------------

std::optional<Account> Store::account(int id) {
    // id is the primary key, so at most one row comes back.
    Query q = m_db->query(std::string(kAccountColumns) + "WHERE id = ?1");
    q.bind(1, id);
    if (q.next()) return readAccount(q);
    return std::nullopt;
}

std::optional<Account> Store::accountByName(const std::string& name) {
    // name is UNIQUE in the schema, so the first row is the only one.
    Query q = m_db->query(std::string(kAccountColumns) + "WHERE name = ?1");
    q.bind(1, name);
    if (q.next()) return readAccount(q);
    return std::nullopt;
}

std::vector<Account> Store::accounts(const Filter& f, int excludeId) {
    // The filter's SQL is wrapped in parentheses so that an OR inside it cannot bind looser than
    // the AND that excludes excludeId. excludeId takes ?1, and bindFilter binds the filter's own
    // parameters after it.
    Query q = m_db->query(std::string(kAccountColumns) + "WHERE (" + whereOf(f) +
                          ") AND id <> ?1 ORDER BY id");
    q.bind(1, excludeId);
    bindFilter(q, f);
    return collect<Account>(q, readAccount);
}

int Store::accountCount() {
    Query q = m_db->query("SELECT COUNT(*) FROM accounts");
    return q.next() ? q.integer(0) : 0;
}

// The id is set from lastInsertId only after a successful insert. A duplicate name breaks the
// UNIQUE constraint and returns false with a.id unchanged.
bool Store::insertAccount(Account& a) {
    Query q = m_db->query(
        "INSERT INTO accounts (name, password, level, a1, a2, a3, short_text, created, remark) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    q.bind(1, a.name).bind(2, a.password).bind(3, a.level).bind(4, a.ancestor1);
    q.bind(5, a.ancestor2).bind(6, a.ancestor3).bind(7, a.shortText).bind(8, a.created);
    q.bind(9, a.remark);
    if (!q.run()) return false;
    a.id = m_db->lastInsertId();
    return true;
}

// Changes only name, password and remark; level and the three ancestor columns stay. A name
// already used by another account makes run() fail.
bool Store::updateAccount(int id, const std::string& name, const std::string& password,
                          const std::string& remark) {
    Query q =
        m_db->query("UPDATE accounts SET name = ?2, password = ?3, remark = ?4 WHERE id = ?1");
    q.bind(1, id).bind(2, name).bind(3, password).bind(4, remark);
    return q.run();
}

// Both deletes run in one Transaction and commit only if both succeed. The account's allocation
// rows go first, so no link row outlives the account.
bool Store::deleteAccount(int id) {
    Transaction t(*m_db);
    if (!m_db->query("DELETE FROM account_units WHERE account = ?1").bind(1, id).run())
        return false;
    if (!m_db->query("DELETE FROM accounts WHERE id = ?1").bind(1, id).run()) return false;
    return t.commit();
}

// ?1 is reused by all five EXISTS checks. Another account counts when its a1, a2 or a3 equals id,
// and the other tables count rows whose owner is id. The ORs yield a single 0 or 1.
bool Store::accountHasDependents(int id) {
    Query q = m_db->query(
        "SELECT EXISTS(SELECT 1 FROM accounts WHERE a1 = ?1 OR a2 = ?1 OR a3 = ?1) "
        "OR EXISTS(SELECT 1 FROM units WHERE owner = ?1) "
        "OR EXISTS(SELECT 1 FROM talk_groups WHERE owner = ?1) "
        "OR EXISTS(SELECT 1 FROM devices WHERE owner = ?1) "
        "OR EXISTS(SELECT 1 FROM service_devices WHERE owner = ?1)");
    q.bind(1, id);
    return !q.next() || q.integer(0) != 0;  // an error counts as "has dependents"
}

std::vector<Account> Store::subAccounts(int level3Id) {
    // Matches on a3 alone and returns rows in id order.
    Query q = m_db->query(std::string(kAccountColumns) + "WHERE a3 = ?1 ORDER BY id");
    q.bind(1, level3Id);
    return collect<Account>(q, readAccount);
}

// In one Transaction, the account itself (id = level3Id) and every account with a3 = level3Id get
// the new a2. Then units, groups, devices and service devices owned by level3Id get it too. The
// first failing statement returns false without a commit.
bool Store::moveAccount(int level3Id, int newAncestor2) {
    Transaction t(*m_db);
    const char* const statements[] = {
        "UPDATE accounts SET a2 = ?2 WHERE id = ?1 OR a3 = ?1",
        "UPDATE units SET a2 = ?2 WHERE owner = ?1",
        "UPDATE talk_groups SET a2 = ?2 WHERE owner = ?1",
        "UPDATE devices SET a2 = ?2 WHERE owner = ?1",
        "UPDATE service_devices SET a2 = ?2 WHERE owner = ?1",
    };
    for (const char* sql : statements)
        if (!m_db->query(sql).bind(1, level3Id).bind(2, newAncestor2).run()) return false;
    return t.commit();
}

std::vector<int> Store::allocatedUnits(int accountId) {
    // Ordered by pos, so the list comes back in the order setAllocatedUnits was given it.
    Query q = m_db->query("SELECT unit FROM account_units WHERE account = ?1 ORDER BY pos");
    q.bind(1, accountId);
    return collectInts(q);
}

// Replaces the whole list: old rows are deleted, then each unit is inserted with pos 0, 1, 2 and
// so on in vector order. An empty vector just clears the list. A unit listed twice breaks the
// (account, unit) key, run() fails and the method returns before commit.
bool Store::setAllocatedUnits(int accountId, const std::vector<int>& units) {
    Transaction t(*m_db);
    if (!m_db->query("DELETE FROM account_units WHERE account = ?1").bind(1, accountId).run())
        return false;
    int pos = 0;
    for (int unit : units) {
        Query q = m_db->query("INSERT INTO account_units (account, unit, pos) VALUES (?1, ?2, ?3)");
        if (!q.bind(1, accountId).bind(2, unit).bind(3, pos++).run()) return false;
    }
    return t.commit();
}

std::vector<int> Store::accountsHoldingUnit(int unitId) {
    // Ordered by account id, not by the unit's position in each list.
    Query q = m_db->query("SELECT account FROM account_units WHERE unit = ?1 ORDER BY account");
    q.bind(1, unitId);
    return collectInts(q);
}

// ---- units and groups -------------------------------------------------------------------

std::optional<Unit> Store::unit(int id) {
    Query q = m_db->query(std::string(kUnitColumns) + "WHERE id = ?1");
    q.bind(1, id);
    if (q.next()) return readUnit(q);
    return std::nullopt;
}

// With no excludeId, the filter's clause follows WHERE unwrapped.
std::vector<Unit> Store::units(const Filter& f) {
    Query q = m_db->query(std::string(kUnitColumns) + "WHERE " + whereOf(f) + " ORDER BY id");
    bindFilter(q, f);
    return collect<Unit>(q, readUnit);
}

std::vector<Unit> Store::unitsOf(int owner) {
    // Delegates to units() with an owner filter.
    return units(Filter{Reach::Owner, owner});
}

// u.id is set only after a successful insert.
bool Store::insertUnit(Unit& u) {
    Query q =
        m_db->query("INSERT INTO units (name, owner, a1, a2, remark) VALUES (?1, ?2, ?3, ?4, ?5)");
    q.bind(1, u.name).bind(2, u.owner).bind(3, u.ancestor1).bind(4, u.ancestor2).bind(5, u.remark);
    if (!q.run()) return false;
    u.id = m_db->lastInsertId();
    return true;
}

// Only name and remark change; owner and ancestors stay.
bool Store::updateUnit(int id, const std::string& name, const std::string& remark) {
    return m_db->query("UPDATE units SET name = ?2, remark = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, name)
        .bind(3, remark)
        .run();
}

// Removes the unit from every account's allocation before deleting the unit itself, all in one
// Transaction.
bool Store::deleteUnit(int id) {
    Transaction t(*m_db);
    if (!m_db->query("DELETE FROM account_units WHERE unit = ?1").bind(1, id).run()) return false;
    if (!m_db->query("DELETE FROM units WHERE id = ?1").bind(1, id).run()) return false;
    return t.commit();
}

std::optional<Group> Store::group(int id) {
    Query q = m_db->query(std::string(kGroupColumns) + "WHERE id = ?1");
    q.bind(1, id);
    if (q.next()) return readGroup(q);
    return std::nullopt;
}

std::vector<Group> Store::groups(const Filter& f) {
    Query q = m_db->query(std::string(kGroupColumns) + "WHERE " + whereOf(f) + " ORDER BY id");
    bindFilter(q, f);
    return collect<Group>(q, readGroup);
}

std::vector<Group> Store::groupsOf(int owner) {
    return groups(Filter{Reach::Owner, owner});
}

// recording is written explicitly, even though the column defaults to 0.
bool Store::insertGroup(Group& g) {
    Query q = m_db->query(
        "INSERT INTO talk_groups (name, owner, a1, a2, remark, recording) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, g.name).bind(2, g.owner).bind(3, g.ancestor1).bind(4, g.ancestor2);
    q.bind(5, g.remark).bind(6, g.recording);
    if (!q.run()) return false;
    g.id = m_db->lastInsertId();
    return true;
}

bool Store::updateGroup(int id, const std::string& name, const std::string& remark) {
    return m_db->query("UPDATE talk_groups SET name = ?2, remark = ?3 WHERE id = ?1")
        .bind(1, id)
        .bind(2, name)
        .bind(3, remark)
        .run();
}

// flag is stored as given, with no range check.
bool Store::setRecording(int id, int flag) {
    return m_db->query("UPDATE talk_groups SET recording = ?2 WHERE id = ?1")
        .bind(1, id)
        .bind(2, flag)
        .run();
}

// Removes the group from every device's switch list before deleting the group, in one Transaction.
bool Store::deleteGroup(int id) {
    Transaction t(*m_db);
    if (!m_db->query("DELETE FROM switch_groups WHERE grp = ?1").bind(1, id).run()) return false;
    if (!m_db->query("DELETE FROM talk_groups WHERE id = ?1").bind(1, id).run()) return false;
    return t.commit();
}

// Counts devices whose unit column equals unitId; 0 when there are none or no row comes back.
int Store::devicesInUnit(int unitId) {
    Query q = m_db->query("SELECT COUNT(*) FROM devices WHERE unit = ?1");
    q.bind(1, unitId);
    return q.next() ? q.integer(0) : 0;
}

// Same count over the grp column.
int Store::devicesInGroup(int groupId) {
    Query q = m_db->query("SELECT COUNT(*) FROM devices WHERE grp = ?1");
    q.bind(1, groupId);
    return q.next() ? q.integer(0) : 0;
}

// ---- device types -----------------------------------------------------------------------

std::vector<DeviceType> Store::deviceTypes() {
    // Device types come back in id order, each row read by the lambda.
    Query q = m_db->query("SELECT id, name, text FROM device_types ORDER BY id");
    return collect<DeviceType>(q, [](const Query& r) {
        return DeviceType{r.integer(0), r.text(1), r.text(2)};
    });
}

// True when a row with this id exists; no column is read.
bool Store::deviceTypeExists(int id) {
    Query q = m_db->query("SELECT 1 FROM device_types WHERE id = ?1");
    q.bind(1, id);
    return q.next();
}

// The caller supplies the id, so an id already present fails the primary key and the method
// returns false.
bool Store::insertDeviceType(const DeviceType& t) {
    return m_db->query("INSERT INTO device_types (id, name, text) VALUES (?1, ?2, ?3)")
        .bind(1, t.id)
        .bind(2, t.name)
        .bind(3, t.text)
        .run();
}

}  // namespace server
