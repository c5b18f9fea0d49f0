#pragma once
// Key readings made from a run's for the tests of the same-path rule.
#include <cstdint>
#include <vector>

#include "keychanges.h"

namespace vwtest {

// A run's key changes with every second change a tick later (where the next
// leaves room): a reading that keeps no more of its source's timing than a
// player at the timing floor would, so its reading alone is nobody's copy.
inline std::vector<uint8_t> movedOnEverySecondChange(const std::vector<uint8_t>& changes) {
    KeyChanges k;
    if (!KeyChanges::decode(changes, k) || k.size() == 0) return changes;
    const std::vector<KeyChanges::Change>& list = k.list();
    KeyChanges out;
    for (size_t i = 0; i < list.size(); ++i) {
        const bool room = i + 1 == list.size() || list[i + 1].tick > list[i].tick + 1;
        out.addTick(list[i].tick + (i % 2 && room ? 1 : 0), list[i].keys);
    }
    return out.encode();
}

}  // namespace vwtest
