#include "sqliteconnection.h"

#include <sqlite3.h>

#include <mutex>

#include "sqldialect.h"

namespace {

// A waiting writer (another thread or process) is waited for this long before
// the call fails.
const int BUSY_TIMEOUT_MS = 10000;

// SQLite counts every allocation under one lock of its own by default, and
// the server's threads allocate a lot in large queries: they queued on that
// lock. The count is of no use here. It can only be turned off before
// SQLite starts, so the first connection does it.
void leaveAllocationsUncounted() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

SqliteConnection::SqliteConnection(StoreLog l, std::shared_ptr<const std::atomic<bool>> leave)
    : log(std::move(l)), leaveFileAlone(std::move(leave)) {}

SqliteConnection::~SqliteConnection() {
    for (auto& s : statements) sqlite3_finalize(s.second);
    if (db && leaveFileAlone && *leaveFileAlone)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(
    const std::string& path, StoreLog log, std::shared_ptr<const std::atomic<bool>> leaveFileAlone,
    std::string& error) {
    leaveAllocationsUncounted();
    std::unique_ptr<SqliteConnection> c(new SqliteConnection(std::move(log), std::move(leaveFileAlone)));
    // The store has made the file: a connection opened later never makes one
    // again (of the default mode, without the schema) where it has gone.
    if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = c->db ? sqlite3_errmsg(c->db) : "cannot open the database";
        return nullptr;
    }
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    // WAL: readers do not wait for the writer; FULL: a commit is on disk when
    // it returns, so an acknowledged upload survives a crash.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"})
        if (sqlite3_exec(c->db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(c->db);
            return nullptr;
        }
    return c;
}

void SqliteConnection::failed(const char* sql) {
    // "store failed" alone tells an operator nothing: SQLite's own words.
    std::string what(sql);
    if (what.size() > 48) what = what.substr(0, 45) + "...";
    log("sqlite: " + lastError() + " (code " + std::to_string(sqlite3_extended_errcode(db)) + ", in " + what +
        ")");
}

bool SqliteConnection::exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    failed(sql);
    return false;
}

sqlite3_stmt* SqliteConnection::prepared(const char* sql) {
    auto known = statements.find(sql);
    if (known != statements.end()) return known->second;
    sqlite3_stmt* stmt = nullptr;
    const std::string text = inDialect(SqlDialect::Sqlite, sql);
    if (sqlite3_prepare_v3(db, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        failed(sql);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements.emplace(sql, stmt);
    return stmt;
}

bool SqliteConnection::run(const char* sql, const SqlParams& params, SqlRows* rows) {
    sqlite3_stmt* stmt = prepared(sql);
    if (!stmt) return false;
    bool ok = true;
    int i = 1;
    for (const SqlParams::Value& v : params.values()) {
        switch (v.kind) {
            case SqlParams::Kind::Null:
                ok = ok && sqlite3_bind_null(stmt, i) == SQLITE_OK;
                break;
            case SqlParams::Kind::Integer:
                ok = ok && sqlite3_bind_int64(stmt, i, v.integer) == SQLITE_OK;
                break;
            case SqlParams::Kind::Text:
                ok = ok && sqlite3_bind_text64(stmt, i, v.data.data(), v.data.size(), SQLITE_TRANSIENT,
                                               SQLITE_UTF8) == SQLITE_OK;
                break;
            case SqlParams::Kind::Bytes:
                // A zero-length blob must still be a blob, not NULL.
                ok = ok && sqlite3_bind_blob64(stmt, i, v.data.empty() ? "" : v.data.data(), v.data.size(),
                                               SQLITE_TRANSIENT) == SQLITE_OK;
                break;
        }
        ++i;
    }
    int rc = SQLITE_ERROR;
    if (ok) {
        const int columns = sqlite3_column_count(stmt);
        if (rows) rows->reset(columns);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows) continue;
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(stmt, c);
                const void* p =
                    type == SQLITE_BLOB ? sqlite3_column_blob(stmt, c) : sqlite3_column_text(stmt, c);
                const int n = sqlite3_column_bytes(stmt, c);
                rows->add(
                    p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string(),
                    type == SQLITE_NULL);
            }
        }
    }
    if (rc != SQLITE_DONE) failed(sql);
    // Reset at once: a statement left stepping would hold its read open.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

int64_t SqliteConnection::changes() const { return sqlite3_changes64(db); }

// A write transaction from its start: waits for other writers instead of
// failing half way when a read turns into a write.
bool SqliteConnection::begin() { return exec("BEGIN IMMEDIATE"); }

bool SqliteConnection::commit() { return exec("COMMIT") && sqlite3_get_autocommit(db) != 0; }

bool SqliteConnection::rollback() {
    if (sqlite3_get_autocommit(db) != 0) return true;
    exec("ROLLBACK");
    return sqlite3_get_autocommit(db) != 0;
}

bool SqliteConnection::reusable() { return rollback(); }

std::string SqliteConnection::lastError() const { return sqlite3_errmsg(db); }

bool SqliteConnection::readOnly() const { return sqlite3_db_readonly(db, "main") != 0; }

bool SqliteConnection::advanceGeneration() {
    SqlRows now;
    if (!run("PRAGMA user_version", SqlParams(), &now) || now.size() != 1) return false;
    // 32 bits that wrap around: the store compares them as serial numbers.
    const uint32_t next = static_cast<uint32_t>(now.integer(0, 0)) + 1;
    // A pragma takes no parameter: the value is our own integer.
    const std::string set = "PRAGMA user_version = " + std::to_string(static_cast<int32_t>(next));
    return exec(set.c_str());
}
