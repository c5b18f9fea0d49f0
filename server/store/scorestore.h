#pragma once
// Everything the score server keeps, as one opened store: the accounts and
// their tokens (AccountStore), the runs, scores, held uploads and copy
// candidates (RunStore) and the throttle counters (ThrottleStore). A request
// needs nothing but these, so several server processes can share one
// database; no instance keeps request state of its own in memory. It owns
// its three stores, and hands each user the one it changes.
//
// Contract for every implementation, of every call of the three:
// - Each call is one transaction: it is either applied whole and durable when
//   it returns Ok, or not applied at all. Calls are safe from several threads
//   and several processes at once.
// - No call throws; the result says what happened. Failed means the database
//   could not do it (the server answers with an error and changes nothing).
// - Identities are the game's 16-byte values; names are compared through
//   `nameKey` (the name with A-Z folded to upper case), which the caller makes.
// - Times are seconds since 1970, given by the caller (no clock in the store).
#include "accountstore.h"
#include "runstore.h"
#include "throttlestore.h"

class ScoreStore {
public:
    virtual ~ScoreStore();

    virtual AccountStore& accounts() = 0;
    virtual RunStore& runs() = 0;
    virtual ThrottleStore& throttles() = 0;
};
