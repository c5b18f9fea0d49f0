#include "storetransactions.h"

#include <algorithm>
#include <chrono>

namespace {

// A call waits this long for a free connection before it fails.
const auto POOL_WAIT = std::chrono::seconds(30);
// A transaction the database aborted to settle a race is run this many times
// in all before the call fails.
const int ATTEMPTS = 3;

}  // namespace

StoreTransactions::StoreTransactions(StoreDatabase& d, StoreLog l) : database(d), log(std::move(l)) {}

StoreTransactions::~StoreTransactions() = default;

void StoreTransactions::say(const std::string& line) const { log(oneLine(line)); }

void StoreTransactions::startPool(int bound, std::unique_ptr<StoreConnection> c) {
    std::lock_guard<std::mutex> guard(poolLock);
    maxConnections = std::max(1, bound);
    ++live;
    idle.push_back(std::move(c));
}

StoreStatus StoreTransactions::finish(StoreConnection& c, StoreStatus s, int attempt, bool& again) {
    again = false;
    if (s == StoreStatus::Ok) {
        if (database.beforeCommit(c) && c.commit()) {
            database.afterCommit();
            return StoreStatus::Ok;
        }
        s = StoreStatus::Failed;
    }
    const bool lostRace = c.lostRace();
    c.rollback();
    if (!lostRace) return s;
    if (attempt >= ATTEMPTS) {
        say("store: a transaction lost " + std::to_string(ATTEMPTS) + " races in a row and failed");
        return StoreStatus::Failed;
    }
    again = true;
    return s;
}

StoreTransactions::Lease::Lease(StoreTransactions& p) : pool(p) {
    std::unique_lock<std::mutex> guard(pool.poolLock);
    if (!pool.poolFreed.wait_for(guard, POOL_WAIT,
                                 [&] { return !pool.idle.empty() || pool.live < pool.maxConnections; })) {
        pool.say("store: no free connection after " + std::to_string(POOL_WAIT.count()) + " s");
        return;
    }
    if (!pool.idle.empty()) {
        conn = std::move(pool.idle.back());
        pool.idle.pop_back();
        return;
    }
    ++pool.live;
    guard.unlock();
    std::string error;
    conn = pool.database.connect(error);
    if (!conn) {
        pool.say(error);
        guard.lock();
        --pool.live;
        pool.poolFreed.notify_one();
    }
}

StoreTransactions::Lease::~Lease() {
    if (!conn) return;
    // Only a connection fit to serve goes back; one left inside a
    // transaction would fail every call that takes it after.
    const bool keep = conn->reusable();
    if (!keep) pool.say("store: a connection unfit to serve again is closed");
    std::lock_guard<std::mutex> guard(pool.poolLock);
    if (keep)
        pool.idle.push_back(std::move(conn));
    else
        --pool.live;
    conn.reset();
    pool.poolFreed.notify_one();
}
