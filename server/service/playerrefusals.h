#pragma once
// A player's refused uploads, counted over a day in the store: past the
// setting, the player's further uploads are dropped unverified until the day
// is over. Every refusal counts alike, whether an upload is refused as it is
// taken or later, by the fill (a copy held off the list, or one a release
// before listed).
#include <cstdint>
#include <string>

#include "throttlestore.h"

class PlayerRefusals {
public:
    explicit PlayerRefusals(ThrottleStore& store) : store(store) {}

    // Counts one refusal of `nameKey`'s in second `now`.
    StoreStatus count(const std::string& nameKey, int64_t now);
    // Whether `nameKey` has been refused `perDay` times or more in the day
    // begun by its first refusal counted.
    StoreStatus tooMany(const std::string& nameKey, int64_t now, int64_t perDay, bool& out);
    // The refusals counted in that day (0 once it is over).
    StoreStatus today(const std::string& nameKey, int64_t now, int64_t& out);

private:
    ThrottleStore& store;
};
