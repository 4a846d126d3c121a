/*
 * Wraps the SQLite C API. Database owns the connection and a cache of prepared statements keyed by
 * their SQL text, and query() hands out a Query that binds parameters, steps and reads columns. A
 * Query uses the cached statement itself, so its destructor resets it and clears the bindings for
 * the next user. Failures clear the Query's ok flag and are logged through report() or exec().
 */
#include "server/sql.h"

#include "server/log.h"

namespace server {

// With a null statement (a failed prepare), binds do nothing and next and run return false.
Query::Query(Database& db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {
    m_ok = stmt != nullptr;
}

Query::~Query() {
    if (!m_stmt) return;
    // The reset returns the statement to the cache unstepped, so the next query() of the same SQL
    // starts from a clean state.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Query& Query::bind(int index, int value) {
    // A failed bind only clears m_ok; the next call to next() or run() then returns false without
    // stepping.
    if (m_stmt && sqlite3_bind_int(m_stmt, index, value) != SQLITE_OK) m_ok = false;
    return *this;
}

Query& Query::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: the caller's string may die before the statement runs.
    if (m_stmt && sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT) != SQLITE_OK)
        m_ok = false;
    return *this;
}

bool Query::next() {
    if (!m_ok) return false;
    const int rc = sqlite3_step(m_stmt);
    // SQLITE_DONE ends the rows without an error. Any other code is logged once and leaves ok()
    // false.
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        m_ok = false;
        m_db.report("step");
    }
    return false;
}

bool Query::run() {
    if (!m_ok) return false;
    const int rc = sqlite3_step(m_stmt);
    // A row also counts as success, so run() on a statement that returns rows steps only its first
    // row.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    m_ok = false;
    m_db.report("run");
    return false;
}

int Query::integer(int column) const {
    return sqlite3_column_int(m_stmt, column);
}

std::string Query::text(int column) const {
    // Reading the column as a blob returns the stored bytes without text conversion. NULL or empty
    // gives an empty string.
    const auto* p = sqlite3_column_blob(m_stmt, column);
    const int n = sqlite3_column_bytes(m_stmt, column);
    if (!p || n <= 0) return {};
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::unique_ptr<Database> Database::open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may return a handle even on failure; it holds the message and is then closed.
        // Without a handle, the result code's generic text is used.
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    return std::unique_ptr<Database>(new Database(db));
}

Database::~Database() {
    // The cache owns the statements, so they are finalized here, before the connection closes.
    for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

Query Database::query(const std::string& sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt* stmt = nullptr;
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement is kept for reuse. A failed prepare
        // is logged and caches nothing, so the next call with the same SQL prepares again.
        if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK) {
            report(sql.c_str());
            return Query(*this, nullptr);
        }
        it = m_statements.emplace(sql, stmt).first;
    }
    return Query(*this, it->second);
}

bool Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    logLine(std::string("SQLite: ") + (message ? message : "?") + " in: " + sql);
    sqlite3_free(message);
    return false;
}

int Database::lastInsertId() const {
    // SQLite's 64-bit rowid is narrowed to int here.
    return static_cast<int>(sqlite3_last_insert_rowid(m_db));
}
int Database::changes() const {
    return sqlite3_changes(m_db);
}
std::string Database::lastError() const {
    return sqlite3_errmsg(m_db);
}

void Database::report(const char* what) const {
    logLine(std::string("SQLite: ") + sqlite3_errmsg(m_db) + " (" + what + ")");
}

}  // namespace server
