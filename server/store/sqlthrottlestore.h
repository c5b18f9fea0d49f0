#pragma once
// The throttle counters in the one SQL of both databases. The calls that
// count (bumpThrottle, chargeThrottle) first take away a few rows whose
// window has ended, in the same transaction.
#include <string>

#include "storetransactions.h"
#include "throttlestore.h"

class SqlThrottleStore : public ThrottleStore {
public:
    explicit SqlThrottleStore(StoreTransactions& transactions) : store(transactions) {}

    StoreStatus bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                             ThrottleState& after) override;
    StoreStatus readThrottle(const std::string& key, ThrottleState& out) override;
    StoreStatus clearThrottle(const std::string& key) override;
    StoreStatus chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                               int64_t windowSeconds, bool& charged) override;

private:
    StoreTransactions& store;
};
