#pragma once
// The score store's logic, once, over a connection that SQLite or libpq sits
// behind (storeconnection.h): the two stores differ only in how they open
// their database (StoreDatabase), so they run the very same statements and
// cannot drift. One opened store owns one pool of connections
// (StoreTransactions) and its three stores over it: the accounts
// (SqlAccountStore), the runs (SqlRunStore) and the throttles
// (SqlThrottleStore).
#include <memory>
#include <string>
#include <vector>

#include "scorestore.h"
#include "sqlaccountstore.h"
#include "sqlrunstore.h"
#include "sqlthrottlestore.h"
#include "storeconnection.h"
#include "storedatabase.h"
#include "storetransactions.h"

class SqlScoreStore : public ScoreStore, protected StoreDatabase {
public:
    using Log = StoreLog;
    ~SqlScoreStore() override;
    SqlScoreStore(const SqlScoreStore&) = delete;
    SqlScoreStore& operator=(const SqlScoreStore&) = delete;

    AccountStore& accounts() override { return accountStore; }
    RunStore& runs() override { return runStore; }
    ThrottleStore& throttles() override { return throttleStore; }

    // The schema version the database now has; -1 when it cannot be read.
    int schemaVersion();

protected:
    // Failures go to `log`, each on one line.
    explicit SqlScoreStore(Log log);

    // Applies the migrations the database lacks on `c`, each in its own
    // transaction, checked inside it. 0 on success; otherwise a message.
    int migrate(StoreConnection& c, std::string& error);
    // Sets the pool's bound and keeps `c` (the connection open() used) in it.
    void startPool(int maxConnections, std::unique_ptr<StoreConnection> c);
    // The store's log, folding line breaks.
    void say(const std::string& line) const;

private:
    // Made before the stores that share it, and gone after them.
    StoreTransactions transactions;
    SqlAccountStore accountStore;
    SqlRunStore runStore;
    SqlThrottleStore throttleStore;
};
