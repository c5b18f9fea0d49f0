#pragma once
// The throttle counters (login failures of a name, accounts made from an
// address, refused uploads of a player, budgets of work): each a count in a
// window that ends. The contract of every store call is ScoreStore's
// (scorestore.h).
#include <cstdint>
#include <string>

#include "storestatus.h"

// Counter of one throttled thing.
struct ThrottleState {
    int64_t count = 0;
    int64_t windowStart = 0;  // when the current count began
    int64_t lastAt = 0;       // the latest event counted
};

class ThrottleStore {
public:
    virtual ~ThrottleStore();

    // Counts one event under `key`: a count whose window began more than
    // `windowSeconds` ago starts over at 1. Returns the state after counting.
    // A counter whose window has ended counts as none, and is removed by
    // the calls that count (this one and chargeThrottle): the counters kept
    // are those of the windows still open.
    virtual StoreStatus bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                                     ThrottleState& after) = 0;
    // The state under `key` (all zero when none).
    virtual StoreStatus readThrottle(const std::string& key, ThrottleState& out) = 0;
    virtual StoreStatus clearThrottle(const std::string& key) = 0;
    // Adds `amount` to the count under `key` only when the count stays within
    // `limit` (a count whose window began more than `windowSeconds` ago starts
    // over at 0 first); `charged` says whether it did. For budgets of work:
    // an amount below 1 is never charged (it would lift the budget).
    virtual StoreStatus chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                                       int64_t windowSeconds, bool& charged) = 0;
};
