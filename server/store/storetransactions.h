#pragma once
// How every store call reaches its database: connections from a pool of at
// most `maxConnections` (a call waits for a free one), each write one
// transaction, committed whole or rolled back and Failed. A transaction the
// database aborted to settle a race (serialization failure, deadlock) is run
// again, a few times. The three stores of the one SQL (accounts, runs,
// throttles) share one of these.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storeconnection.h"
#include "storedatabase.h"
#include "storestatus.h"
#include "writetransaction.h"

class StoreTransactions {
public:
    // Failures go to `log`, each on one line.
    StoreTransactions(StoreDatabase& database, StoreLog log);
    ~StoreTransactions();
    StoreTransactions(const StoreTransactions&) = delete;
    StoreTransactions& operator=(const StoreTransactions&) = delete;

    // Sets the pool's bound and keeps `c` (the connection the store opened
    // with) in it.
    void startPool(int maxConnections, std::unique_ptr<StoreConnection> c);

    // Runs `body(WriteTransaction&)` in a write transaction on a connection
    // of the pool: committed when it returns Ok, else rolled back.
    template <class Body>
    StoreStatus write(Body body);
    // Runs `body(StoreConnection&)` on a connection of the pool, outside any
    // transaction.
    template <class Body>
    StoreStatus read(Body body);

    // The store's log, folding line breaks.
    void say(const std::string& line) const;

private:
    // A connection of the pool, leased for one call.
    class Lease {
    public:
        explicit Lease(StoreTransactions& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        explicit operator bool() const { return conn != nullptr; }
        StoreConnection& operator*() { return *conn; }

    private:
        StoreTransactions& pool;
        std::unique_ptr<StoreConnection> conn;
    };

    // After a write's body: commits when `s` is Ok. Ok when committed;
    // otherwise rolled back, and `again` says whether the database settled a
    // race by aborting it (the write may run once more).
    StoreStatus finish(StoreConnection& c, StoreStatus s, int attempt, bool& again);

    StoreDatabase& database;
    StoreLog log;
    int maxConnections = 1;
    std::mutex poolLock;
    std::condition_variable poolFreed;
    int live = 0;  // connections open, idle or leased
    std::vector<std::unique_ptr<StoreConnection>> idle;
    // Held from a write's begin to its end when the database lets one writer
    // in at a time.
    std::mutex writerTurn;
};

template <class Body>
StoreStatus StoreTransactions::write(Body body) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    std::unique_lock<std::mutex> turn(writerTurn, std::defer_lock);
    if (database.oneWriterAtATime()) turn.lock();
    for (int attempt = 1;; ++attempt) {
        if (!database.mayWrite() || !(*c).begin()) return StoreStatus::Failed;
        WriteTransaction tx(*c);
        bool again = false;
        const StoreStatus s = finish(*c, body(tx), attempt, again);
        if (!again) return s;
    }
}

template <class Body>
StoreStatus StoreTransactions::read(Body body) {
    Lease c(*this);
    return c ? body(*c) : StoreStatus::Failed;
}
