/*
 * Keeps one counter row per key, each over a time window in seconds. bumpThrottle counts every
 * event and returns the new state, while chargeThrottle adds an amount only if it fits under a
 * limit. Each does its work in one write transaction.
 */
#include "sqlthrottlestore.h"

#include "storestatements.h"

using S = StoreStatements;

namespace {

// The column order must match both THROTTLE_BUMP's RETURNING list and THROTTLE_READ's SELECT.
void readThrottleRow(const SqlRows& r, ThrottleState& out) {
    out.count = r.integer(0, 0);
    out.windowStart = r.integer(0, 1);
    out.lastAt = r.integer(0, 2);
}

// Takes away a few rows whose window ended before `now`: inside every write
// that may add a row, so the table keeps only the windows still open.
bool pruneEnded(WriteTransaction& db, int64_t now) {
    return db.run(S::THROTTLE_PRUNE, SqlParams().integer(now));
}

}  // namespace

StoreStatus SqlThrottleStore::bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                                           ThrottleState& after) {
    return store.write([&](WriteTransaction& db) {
        SqlRows r;
        // The window's last second still belongs to it: with 60 seconds from 100, a bump at 160
        // adds one, and a bump at 161 starts again at 1.
        if (!pruneEnded(db, now) ||
            !db.run(S::THROTTLE_BUMP,
                    SqlParams().text(key).integer(now).integer(windowSeconds).integer(now + windowSeconds),
                    &r) ||
            r.size() != 1)
            return StoreStatus::Failed;
        readThrottleRow(r, after);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlThrottleStore::readThrottle(const std::string& key, ThrottleState& out) {
    // A key without a row reads as this default state. A row whose window has ended is returned as
    // it stands, since no clock is passed in.
    out = ThrottleState();
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::THROTTLE_READ, SqlParams().text(key), &r)) return StoreStatus::Failed;
        if (!r.empty()) readThrottleRow(r, out);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlThrottleStore::clearThrottle(const std::string& key) {
    return store.write([&](WriteTransaction& db) {
        return db.run(S::THROTTLE_CLEAR, SqlParams().text(key)) ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus SqlThrottleStore::chargeThrottle(const std::string& key, int64_t amount, int64_t limit,
                                             int64_t now, int64_t windowSeconds, bool& charged) {
    charged = false;
    // A negative amount would lower the counter. The status is still Ok, so callers must look at
    // `charged`.
    if (amount < 1) {
        store.say("store: a charge of " + std::to_string(amount) + " under " + key + " refused");
        return StoreStatus::Ok;
    }
    return store.write([&](WriteTransaction& db) {
        // Reset again because a transaction that lost a race may be run a second time.
        charged = false;
        // THROTTLE_CHARGE is an UPDATE, so THROTTLE_MAKE first ensures a row, with count 0, for it
        // to match.
        if (!pruneEnded(db, now) ||
            !db.run(S::THROTTLE_MAKE, SqlParams().text(key).integer(now).integer(now + windowSeconds)) ||
            !db.run(S::THROTTLE_CHARGE, SqlParams()
                                            .text(key)
                                            .integer(amount)
                                            .integer(limit)
                                            .integer(now)
                                            .integer(windowSeconds)
                                            .integer(now + windowSeconds)))
            return StoreStatus::Failed;
        // No row changes when the amount does not fit: at count 8 and limit 10, a charge of 2
        // reaches 10 and passes, while 3 would make 11 and leaves the counter alone.
        charged = db.changes() == 1;
        return StoreStatus::Ok;
    });
}
