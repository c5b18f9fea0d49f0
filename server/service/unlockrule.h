#pragma once
// The rule that opens the locked tiers of an online player: a tier opens (its
// value becomes 0) once the player's verified wins cover every level of the
// tier named for it. By default Zesty (4) opens with every Gosu (3) level won,
// and Psycho (5) with every Zesty level.
#include <cstdint>
#include <vector>

#include "md5hash.h"

constexpr int UNLOCK_TIERS = 6;

struct UnlockSettings {
    // For each tier, the tier whose levels must all be won to open it; -1: the
    // rule never opens it.
    int opensWith[UNLOCK_TIERS] = {-1, -1, -1, -1, 3, 4};
};

// The levels of each tier the server holds.
struct LevelTiers {
    std::vector<MD5Hash> tiers[UNLOCK_TIERS];
};

// The values the rule gives the player: 0 for a tier it opens, -1 for every
// other. A tier whose source tier has no level never opens.
void unlockedByRule(const UnlockSettings& settings, const LevelTiers& levels, const std::vector<MD5Hash>& won,
                    int32_t out[UNLOCK_TIERS]);
