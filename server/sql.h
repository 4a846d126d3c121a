#pragma once
// A thin layer over SQLite's C API: one connection, prepared statements cached by their
// SQL text, and a binder that resets its statement when it goes out of scope.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class Database;

// One use of a cached prepared statement. Texts are bound and read as bytes: the store
// keeps GBK, which is not UTF-8, and SQLite never needs to interpret it.
class Query {
public:
    Query(Database& db, sqlite3_stmt* stmt);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int index, int value);
    Query& bind(int index, std::string_view text);

    // True while a row is available; false at the end or on an error (see ok()).
    bool next();
    // Runs a statement that returns no rows; false on an error.
    bool run();
    bool ok() const { return m_ok; }

    int integer(int column) const;
    std::string text(int column) const;

private:
    Database& m_db;
    sqlite3_stmt* m_stmt;
    bool m_ok = true;
};

class Database {
public:
    // path ":memory:" gives a private in-memory database. Returns nullptr with error set
    // when the file cannot be opened.
    static std::unique_ptr<Database> open(const std::string& path, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Query query(const std::string& sql);
    bool exec(const char* sql);
    int lastInsertId() const;
    int changes() const;
    std::string lastError() const;

    // Savepoints nest: a change made of several statements can be part of a larger one
    // (seeding), and the outermost release commits.
    bool begin() { return exec("SAVEPOINT tx"); }
    bool commit() { return exec("RELEASE tx"); }
    void rollback() {
        exec("ROLLBACK TO tx");
        exec("RELEASE tx");
    }

private:
    explicit Database(sqlite3* db) : m_db(db) {}
    friend class Query;
    void report(const char* what) const;

    sqlite3* m_db;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// Commits on commit(), rolls back when left without it: a change that fails half-way
// leaves nothing behind. Transactions may nest.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_open(db.begin()) {}
    ~Transaction() {
        if (m_open) m_db.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool commit() {
        if (!m_open) return false;
        m_open = false;
        if (m_db.commit()) return true;
        m_db.rollback();
        return false;
    }

private:
    Database& m_db;
    bool m_open;
};

}  // namespace server
