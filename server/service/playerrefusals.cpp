/*
 * Counts and reads one store throttle per name key, both through keyOf so that they meet on the
 * same record; a failed read gives 0, hence not too many, and only the returned status tells it
 * apart.
 */
#include "playerrefusals.h"

namespace {

const int64_t DAY = 24 * 3600;

std::string keyOf(const std::string& nameKey) { return "refused-uploads:" + nameKey; }

}  // namespace

StoreStatus PlayerRefusals::count(const std::string& nameKey, int64_t now) {
    ThrottleState t;
    return store.bumpThrottle(keyOf(nameKey), now, DAY, t);
}

StoreStatus PlayerRefusals::today(const std::string& nameKey, int64_t now, int64_t& out) {
    out = 0;
    ThrottleState t;
    const StoreStatus s = store.readThrottle(keyOf(nameKey), t);
    // A window begun at second 1000 still counts at 87400 and reads as 0 from 87401.
    if (s == StoreStatus::Ok && now - t.windowStart <= DAY) out = t.count;
    return s;
}

StoreStatus PlayerRefusals::tooMany(const std::string& nameKey, int64_t now, int64_t perDay, bool& out) {
    int64_t n = 0;
    const StoreStatus s = today(nameKey, now, n);
    // No refusal counted is never too many, whatever the setting.
    out = n > 0 && n >= perDay;
    return s;
}
