#pragma once
// A connection to the SQLite file, in WAL mode with full syncs, so a commit
// that returned survives a crash or a killed process. Statements are compiled
// once per connection and kept.
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "storeconnection.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection : public StoreConnection {
public:
    // Opens `path`, which must exist already (a connection never makes the
    // file). Null with the reason in `error`.
    // When `leaveFileAlone` is set at close, the connection does not write
    // its log back into the file (the file is no longer the one it wrote).
    static std::unique_ptr<SqliteConnection> open(const std::string& path, StoreLog log,
                                                  std::shared_ptr<const std::atomic<bool>> leaveFileAlone,
                                                  std::string& error);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool run(const char* sql, const SqlParams& params, SqlRows* rows = nullptr) override;
    using StoreConnection::run;
    int64_t changes() const override;
    bool begin() override;
    bool commit() override;
    bool rollback() override;
    bool lostRace() const override { return false; }   // writers wait for each other instead
    bool lockForMigration() override { return true; }  // begin() already holds the file
    bool reusable() override;
    std::string lastError() const override;

    // Whether SQLite opened the file for reading only (it says nothing).
    bool readOnly() const;
    // Inside a write transaction: counts the database's write generation up
    // by one. It is the header's user version, so it reaches the file's own
    // bytes (offset 60) whenever a checkpoint writes the first page back.
    bool advanceGeneration();

private:
    SqliteConnection(StoreLog log, std::shared_ptr<const std::atomic<bool>> leaveFileAlone);
    bool exec(const char* sql);
    void failed(const char* sql);
    sqlite3_stmt* prepared(const char* sql);

    sqlite3* db = nullptr;
    StoreLog log;
    std::shared_ptr<const std::atomic<bool>> leaveFileAlone;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
};
