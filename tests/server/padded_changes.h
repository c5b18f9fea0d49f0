#pragma once
// A run's key changes with one key more on the tick of each change, let go on
// the next: a reading in which no change has its source's keys, as a copier
// makes of a run by presses that move nothing of its path.
#include <cstdint>
#include <vector>

#include "keychanges.h"
#include "playerstate.h"

namespace vwtest {

inline std::vector<uint8_t> paddedOnEveryChange(const std::vector<uint8_t>& changes) {
    KeyChanges k;
    if (!KeyChanges::decode(changes, k) || k.size() == 0) return changes;
    const std::vector<KeyChanges::Change>& list = k.list();
    std::vector<uint8_t> perTick(static_cast<size_t>(list.back().tick) + 2, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t from = static_cast<size_t>(list[i].tick);
        const size_t to = i + 1 < list.size() ? static_cast<size_t>(list[i + 1].tick) : perTick.size();
        // Fire acts on its tick alone.
        for (size_t t = from; t < to; ++t) perTick[t] = list[i].keys & ~PlayerState::KEY_BIT_FIRE;
        const uint8_t more =
            list[i].keys & PlayerState::KEY_BIT_DOWN ? PlayerState::KEY_BIT_UP : PlayerState::KEY_BIT_DOWN;
        perTick[from] = list[i].keys | more;
    }
    return KeyChanges::ofKeys(perTick).encode();
}

}  // namespace vwtest
