#pragma once
// The score store on PostgreSQL, for several server instances in front of one
// database. Every call runs on a connection of a bounded pool; a commit has
// returned before the call returns Ok, so an acknowledged upload survives any
// instance being killed. Races between instances are settled by the database
// itself (unique keys, row locks, atomic upserts), never by memory of one
// process.
#include <string>

#include "sqlscorestore.h"

class PgScoreStore : public SqlScoreStore {
public:
    // Failures go to `log` (the server's log, which bounds the store's lines
    // apart, unless a test listens).
    PgScoreStore();
    explicit PgScoreStore(Log log);
    ~PgScoreStore() override;

    // Connects to the database that `url` names (postgresql://USER@HOST:PORT/NAME;
    // a password comes from libpq's PGPASSWORD or password file) and applies
    // the migrations it lacks. At most `maxConnections` connections are open
    // at once; a call waits for a free one. 0 on success; otherwise a message
    // in `error`.
    int open(const std::string& url, std::string& error, int maxConnections = 16);
    // Where the store is, for the log: user, host, port and database, never a
    // password.
    std::string describe();

protected:
    std::unique_ptr<StoreConnection> connect(std::string& error) override;

private:
    std::string url;
    std::string description;
};
