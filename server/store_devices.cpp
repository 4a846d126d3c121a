/*
 * Maps devices and service devices to their tables, and keeps each device's switching-group and
 * friend lists in link tables. Reads go through kDeviceColumns or kServiceColumns and the matching
 * read helper. devices() and eachDevice() share devicesWhere, so they list the same rows in id
 * order: one into a vector, the other through a callback that reuses one record. Replacing a list
 * deletes the device's rows and reinserts them with increasing pos inside one Transaction.
 * deleteDevice clears the link rows before the device row.
 */
#include "server/store.h"

#include "server/store_filter.h"

namespace server {

using detail::bindFilter;
using detail::whereOf;

namespace {

// Columns 16 to 21 are st1 to st6 and 22 to 24 are sv1 to sv3. readDevice's loops depend on
// exactly these positions.
const char* const kDeviceColumns =
    "SELECT id, name, serial, type, sim, inner_name, remark, owner, a1, a2, unit, grp, renewal, "
    "expiry, registered, point_call, st1, st2, st3, st4, st5, st6, sv1, sv2, sv3 FROM devices ";

// Fills an existing record, so eachDevice can reuse one Device for every row. The loops map i to
// columns 16 + i and 22 + i: i = 5 reads column 21, st6, and i = 2 reads column 24, sv3.
void readDevice(const Query& q, Device& d) {
    d.id = q.integer(0);
    d.name = q.text(1);
    d.serial = q.text(2);
    d.type = q.integer(3);
    d.sim = q.text(4);
    d.innerName = q.text(5);
    d.remark = q.text(6);
    d.owner = q.integer(7);
    d.ancestor1 = q.integer(8);
    d.ancestor2 = q.integer(9);
    d.unit = q.integer(10);
    d.group = q.integer(11);
    d.renewal = q.text(12);
    d.expiry = q.text(13);
    d.registered = q.text(14);
    d.pointCall = q.integer(15);
    for (int i = 0; i < 6; ++i) d.statusText[static_cast<std::size_t>(i)] = q.text(16 + i);
    for (int i = 0; i < 3; ++i) d.statusValue[static_cast<std::size_t>(i)] = q.integer(22 + i);
}

// Value-returning form for single lookups and vectors.
Device readDevice(const Query& q) {
    Device d;
    readDevice(q, d);
    return d;
}

// Shared by devices() and eachDevice(), so both use the same clause and id order.
std::string devicesWhere(const Filter& f) {
    return std::string(kDeviceColumns) + "WHERE " + whereOf(f) + " ORDER BY id";
}

// Positions here match readService's indexes 0 to 9.
const char* const kServiceColumns =
    "SELECT id, name, serial, type, sim, remark, owner, a1, a2, extra FROM service_devices ";

ServiceDevice readService(const Query& q) {
    ServiceDevice s;
    s.id = q.integer(0);
    s.name = q.text(1);
    s.serial = q.text(2);
    s.type = q.integer(3);
    s.sim = q.text(4);
    s.remark = q.text(5);
    s.owner = q.integer(6);
    s.ancestor1 = q.integer(7);
    s.ancestor2 = q.integer(8);
    s.extra = q.integer(9);
    return s;
}

// Reads column 0 of each row as an int.
std::vector<int> collectInts(Query& q) {
    std::vector<int> out;
    while (q.next()) out.push_back(q.integer(0));
    return out;
}

}  // namespace

std::optional<Device> Store::device(int id) {
    Query q = m_db->query(std::string(kDeviceColumns) + "WHERE id = ?1");
    q.bind(1, id);
    if (q.next()) return readDevice(q);
    return std::nullopt;
}

std::optional<Device> Store::deviceBySerial(const std::string& serial) {
    // serial is UNIQUE, so at most one row matches.
    Query q = m_db->query(std::string(kDeviceColumns) + "WHERE serial = ?1");
    q.bind(1, serial);
    if (q.next()) return readDevice(q);
    return std::nullopt;
}

std::optional<int> Store::deviceIdByName(const std::string& name) {
    // Reads only the id; name is UNIQUE in devices.
    Query q = m_db->query("SELECT id FROM devices WHERE name = ?1");
    q.bind(1, name);
    if (q.next()) return q.integer(0);
    return std::nullopt;
}

// Builds the whole list in memory; eachDevice streams the same rows instead.
std::vector<Device> Store::devices(const Filter& f) {
    Query q = m_db->query(devicesWhere(f));
    bindFilter(q, f);
    std::vector<Device> out;
    while (q.next()) out.push_back(readDevice(q));
    return out;
}

// d is declared once and overwritten by each row before visit runs, so visit must copy anything it
// keeps. Returning q.ok() tells a query that stopped on an error apart from one that ran out of
// rows.
bool Store::eachDevice(const Filter& f, const std::function<void(const Device&)>& visit) {
    Query q = m_db->query(devicesWhere(f));
    bindFilter(q, f);
    Device d;
    while (q.next()) {
        readDevice(q, d);
        visit(d);
    }
    return q.ok();
}

// No ORDER BY, since only the count is read; 0 when no row comes back.
int Store::deviceCount(const Filter& f) {
    Query q = m_db->query("SELECT COUNT(*) FROM devices WHERE " + whereOf(f));
    bindFilter(q, f);
    return q.next() ? q.integer(0) : 0;
}

std::vector<Device> Store::devicesOf(int owner) {
    return devices(Filter{Reach::Owner, owner});
}

bool Store::insertDevice(Device& d) {
    Query q = m_db->query(
        "INSERT INTO devices (name, serial, type, sim, inner_name, remark, owner, a1, a2, unit, "
        "grp, renewal, expiry, registered, point_call, st1, st2, st3, st4, st5, st6, sv1, sv2, "
        "sv3) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
        "?18, ?19, ?20, ?21, ?22, ?23, ?24)");
    q.bind(1, d.name).bind(2, d.serial).bind(3, d.type).bind(4, d.sim).bind(5, d.innerName);
    q.bind(6, d.remark).bind(7, d.owner).bind(8, d.ancestor1).bind(9, d.ancestor2);
    q.bind(10, d.unit).bind(11, d.group).bind(12, d.renewal).bind(13, d.expiry);
    q.bind(14, d.registered).bind(15, d.pointCall);
    for (int i = 0; i < 6; ++i) q.bind(16 + i, d.statusText[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) q.bind(22 + i, d.statusValue[static_cast<std::size_t>(i)]);
    if (!q.run()) return false;
    d.id = m_db->lastInsertId();
    return true;
}

// id is ?1, and the SET covers name, serial, type, sim, inner_name, remark, unit and grp. Owner,
// ancestors, dates, point_call and the status columns keep their stored values.
bool Store::updateDevice(const Device& d) {
    Query q = m_db->query(
        "UPDATE devices SET name = ?2, serial = ?3, type = ?4, sim = ?5, inner_name = ?6, "
        "remark = ?7, unit = ?8, grp = ?9 WHERE id = ?1");
    q.bind(1, d.id).bind(2, d.name).bind(3, d.serial).bind(4, d.type).bind(5, d.sim);
    q.bind(6, d.innerName).bind(7, d.remark).bind(8, d.unit).bind(9, d.group);
    return q.run();
}

// The device's dates and the payment row are written in one Transaction and commit only together.
// renewal is stored twice: as the device's renewal column and as the payment's day.
bool Store::renewDevice(int id, const std::string& expiry, const std::string& renewal, int months,
                        int amount, int kind, int total, int byAccount) {
    Transaction t(*m_db);
    if (!m_db->query("UPDATE devices SET expiry = ?2, renewal = ?3 WHERE id = ?1")
             .bind(1, id)
             .bind(2, expiry)
             .bind(3, renewal)
             .run())
        return false;
    // The payment is kept for the operator's books; the protocol never reads it back.
    Query q = m_db->query(
        "INSERT INTO renewals (device, months, amount, kind, total, day, by_account) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    q.bind(1, id).bind(2, months).bind(3, amount).bind(4, kind).bind(5, total);
    q.bind(6, renewal).bind(7, byAccount);
    if (!q.run()) return false;
    return t.commit();
}

// friends rows are removed where the device is on either side, so no other device's friend list
// still names it. The three deletes commit together or not at all.
bool Store::deleteDevice(int id) {
    Transaction t(*m_db);
    const char* const statements[] = {
        "DELETE FROM switch_groups WHERE device = ?1",
        "DELETE FROM friends WHERE device = ?1 OR friend = ?1",
        "DELETE FROM devices WHERE id = ?1",
    };
    for (const char* sql : statements)
        if (!m_db->query(sql).bind(1, id).run()) return false;
    return t.commit();
}

bool Store::setPointCall(int id, int value) {
    return m_db->query("UPDATE devices SET point_call = ?2 WHERE id = ?1")
        .bind(1, id)
        .bind(2, value)
        .run();
}

// ?2 to ?7 take texts[0..5] and ?8 to ?10 take values[0..2]; all nine status columns are replaced
// at once.
bool Store::setDeviceStatus(int id, const std::array<std::string, 6>& texts,
                            const std::array<int, 3>& values) {
    Query q = m_db->query(
        "UPDATE devices SET st1 = ?2, st2 = ?3, st3 = ?4, st4 = ?5, st5 = ?6, st6 = ?7, "
        "sv1 = ?8, sv2 = ?9, sv3 = ?10 WHERE id = ?1");
    q.bind(1, id);
    for (int i = 0; i < 6; ++i) q.bind(2 + i, texts[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 3; ++i) q.bind(8 + i, values[static_cast<std::size_t>(i)]);
    return q.run();
}

std::vector<int> Store::switchGroups(int deviceId) {
    // Group ids come back in pos order, the order setSwitchGroups received them.
    Query q = m_db->query("SELECT grp FROM switch_groups WHERE device = ?1 ORDER BY pos");
    q.bind(1, deviceId);
    return collectInts(q);
}

// Deletes and reinserts the device's list with pos 0, 1, 2 and so on in one Transaction. An empty
// vector clears it. A group given twice breaks the (device, grp) key, so nothing commits.
bool Store::setSwitchGroups(int deviceId, const std::vector<int>& groups) {
    Transaction t(*m_db);
    if (!m_db->query("DELETE FROM switch_groups WHERE device = ?1").bind(1, deviceId).run())
        return false;
    int pos = 0;
    for (int g : groups) {
        Query q = m_db->query("INSERT INTO switch_groups (device, grp, pos) VALUES (?1, ?2, ?3)");
        if (!q.bind(1, deviceId).bind(2, g).bind(3, pos++).run()) return false;
    }
    return t.commit();
}

std::vector<std::string> Store::friendSerials(int deviceId) {
    // The join turns friend ids into serials in pos order. A friend id with no devices row drops
    // out of the result.
    Query q = m_db->query(
        "SELECT d.serial FROM friends f JOIN devices d ON d.id = f.friend WHERE f.device = ?1 "
        "ORDER BY f.pos");
    q.bind(1, deviceId);
    std::vector<std::string> out;
    while (q.next()) out.push_back(q.text(0));
    return out;
}

// Takes device ids, while friendSerials returns serials. The list is replaced the same way as in
// setSwitchGroups.
bool Store::setFriends(int deviceId, const std::vector<int>& friendIds) {
    Transaction t(*m_db);
    if (!m_db->query("DELETE FROM friends WHERE device = ?1").bind(1, deviceId).run()) return false;
    int pos = 0;
    for (int f : friendIds) {
        Query q = m_db->query("INSERT INTO friends (device, friend, pos) VALUES (?1, ?2, ?3)");
        if (!q.bind(1, deviceId).bind(2, f).bind(3, pos++).run()) return false;
    }
    return t.commit();
}

std::vector<int> Store::devicesSwitchingTo(int groupId) {
    // Ordered by device id.
    Query q = m_db->query("SELECT device FROM switch_groups WHERE grp = ?1 ORDER BY device");
    q.bind(1, groupId);
    return collectInts(q);
}

std::vector<int> Store::devicesBefriending(int deviceId) {
    Query q = m_db->query("SELECT device FROM friends WHERE friend = ?1 ORDER BY device");
    q.bind(1, deviceId);
    return collectInts(q);
}

// Columns are prefixed with d. because switch_groups also has a grp column. Rows are sorted by
// device, so a change of d.id starts a new entry. For example, rows (5, A, 10), (5, A, 11), (7, B,
// 3) give [(A, [10, 11]), (B, [3])]. The out.empty() test starts the first entry whatever its id,
// and a device with no rows is absent.
std::vector<std::pair<std::string, std::vector<int>>> Store::allSwitchGroups(const Filter& f) {
    Query q = m_db->query(
        "SELECT d.id, d.serial, s.grp FROM switch_groups s JOIN devices d ON d.id = s.device "
        "WHERE " +
        whereOf(f, "d.") + " ORDER BY d.id, s.pos");
    bindFilter(q, f);
    std::vector<std::pair<std::string, std::vector<int>>> out;
    int last = 0;
    while (q.next()) {
        if (out.empty() || q.integer(0) != last) {
            last = q.integer(0);
            out.emplace_back(q.text(1), std::vector<int>{});
        }
        out.back().second.push_back(q.integer(2));
    }
    return out;
}

// devices is joined twice, d for the list's owner and o for each friend, so the filter must name
// d. Grouping works as in allSwitchGroups, with friend serials in pos order.
std::vector<std::pair<std::string, std::vector<std::string>>> Store::allFriends(const Filter& f) {
    Query q = m_db->query(
        "SELECT d.id, d.serial, o.serial FROM friends x JOIN devices d ON d.id = x.device "
        "JOIN devices o ON o.id = x.friend WHERE " +
        whereOf(f, "d.") + " ORDER BY d.id, x.pos");
    bindFilter(q, f);
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    int last = 0;
    while (q.next()) {
        if (out.empty() || q.integer(0) != last) {
            last = q.integer(0);
            out.emplace_back(q.text(1), std::vector<std::string>{});
        }
        out.back().second.push_back(q.text(2));
    }
    return out;
}

// ---- service devices --------------------------------------------------------------------

std::optional<ServiceDevice> Store::serviceDevice(int id) {
    Query q = m_db->query(std::string(kServiceColumns) + "WHERE id = ?1");
    q.bind(1, id);
    if (q.next()) return readService(q);
    return std::nullopt;
}

std::optional<int> Store::serviceDeviceIdBySerial(const std::string& serial) {
    // serial is UNIQUE among service devices, so at most one id comes back.
    Query q = m_db->query("SELECT id FROM service_devices WHERE serial = ?1");
    q.bind(1, serial);
    if (q.next()) return q.integer(0);
    return std::nullopt;
}

// Filtered list in id order, like devices().
std::vector<ServiceDevice> Store::serviceDevices(const Filter& f) {
    Query q = m_db->query(std::string(kServiceColumns) + "WHERE " + whereOf(f) + " ORDER BY id");
    bindFilter(q, f);
    std::vector<ServiceDevice> out;
    while (q.next()) out.push_back(readService(q));
    return out;
}

std::vector<ServiceDevice> Store::serviceDevicesOf(int owner) {
    return serviceDevices(Filter{Reach::Owner, owner});
}

// s.id is set only after a successful insert; a repeated serial fails the UNIQUE constraint.
bool Store::insertServiceDevice(ServiceDevice& s) {
    Query q = m_db->query(
        "INSERT INTO service_devices (name, serial, type, sim, remark, owner, a1, a2, extra) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    q.bind(1, s.name).bind(2, s.serial).bind(3, s.type).bind(4, s.sim).bind(5, s.remark);
    q.bind(6, s.owner).bind(7, s.ancestor1).bind(8, s.ancestor2).bind(9, s.extra);
    if (!q.run()) return false;
    s.id = m_db->lastInsertId();
    return true;
}

// owner, a1, a2 and extra keep their stored values.
bool Store::updateServiceDevice(const ServiceDevice& s) {
    Query q = m_db->query(
        "UPDATE service_devices SET name = ?2, serial = ?3, type = ?4, sim = ?5, remark = ?6 "
        "WHERE id = ?1");
    q.bind(1, s.id).bind(2, s.name).bind(3, s.serial).bind(4, s.type).bind(5, s.sim);
    q.bind(6, s.remark);
    return q.run();
}

// A single delete with no Transaction, since no table in the schema links to service devices.
bool Store::deleteServiceDevice(int id) {
    return m_db->query("DELETE FROM service_devices WHERE id = ?1").bind(1, id).run();
}

}  // namespace server
