#pragma once
// A connection to a PostgreSQL database through libpq. The shared statements
// are put into PostgreSQL's dialect and sent with their parameters apart from
// the text; results come back in binary, so bytes need no escaping.
#include <memory>
#include <string>

#include "storeconnection.h"

struct pg_conn;

class PgConnection : public StoreConnection {
public:
    // Connects to the database `url` names. Null with libpq's reason (one
    // line, never a password) in `error`.
    static std::unique_ptr<PgConnection> open(const std::string& url, StoreLog log, std::string& error);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool run(const char* sql, const SqlParams& params, SqlRows* rows = nullptr) override;
    using StoreConnection::run;
    int64_t changes() const override { return lastChanges; }
    bool begin() override;
    bool commit() override;
    bool rollback() override;
    bool lostRace() const override;
    bool lockForMigration() override;
    bool reusable() override;
    std::string lastError() const override { return lastMessage; }

    // User, host, port and database, never a password.
    std::string describe() const;

private:
    explicit PgConnection(StoreLog log);
    // Runs a statement and says whether it succeeded; `tag` gets its command tag.
    bool execute(const std::string& sql, const SqlParams& params, SqlRows* rows, std::string* tag);

    pg_conn* conn = nullptr;
    StoreLog log;
    int64_t lastChanges = 0;
    std::string lastState;  // SQLSTATE of the last statement that failed
    std::string lastMessage;
};
