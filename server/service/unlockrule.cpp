#include "unlockrule.h"

#include <algorithm>
#include <set>

void unlockedByRule(const UnlockSettings& settings, const LevelTiers& levels, const std::vector<MD5Hash>& won,
                    int32_t out[UNLOCK_TIERS]) {
    const std::set<MD5Hash> wins(won.begin(), won.end());
    for (int tier = 0; tier < UNLOCK_TIERS; ++tier) {
        out[tier] = -1;
        const int source = settings.opensWith[tier];
        if (source < 0 || source >= UNLOCK_TIERS) continue;
        const std::vector<MD5Hash>& needed = levels.tiers[source];
        // "Every level" of a tier the server does not know is no rule at all.
        if (needed.empty()) continue;
        if (std::all_of(needed.begin(), needed.end(), [&](const MD5Hash& l) { return wins.count(l) > 0; }))
            out[tier] = 0;
    }
}
