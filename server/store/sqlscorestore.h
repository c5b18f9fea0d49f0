#pragma once
// The score store's logic, once, over a connection that SQLite or libpq sits
// behind (storeconnection.h): the two stores differ only in how they open
// their database (StoreDatabase), so they run the very same statements and
// cannot drift. One opened store is its three parts over one pool of
// connections (StoreTransactions): the accounts (SqlAccountStore), the runs
// (SqlRunStore) and the throttles (SqlThrottleStore), each of which answers
// its interface's calls for the whole store.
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

class SqlScoreStore : public ScoreStore,
                      public SqlAccountStore,
                      public SqlRunStore,
                      public SqlThrottleStore,
                      protected StoreDatabase {
public:
    using Log = StoreLog;
    ~SqlScoreStore() override;
    SqlScoreStore(const SqlScoreStore&) = delete;
    SqlScoreStore& operator=(const SqlScoreStore&) = delete;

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
    // The parts (bases, so made first) are given it before it is made: they
    // only keep the reference, and use it in calls alone, never in their
    // constructors or destructors.
    StoreTransactions transactions;
};
