#pragma once
// Players of one plan for the copy judge's tests: a plan of changes drawn
// once, played each change a reaction of 1 to 5 ticks late.
#include <cstdint>
#include <random>
#include <vector>

#include "keychanges.h"
#include "playerstate.h"

namespace vwtest {

// A plan of `n` changes; a player of it is each change a reaction of 1 to 5
// ticks late (`late` false: the plan itself, as a copy of it plays it).
inline std::vector<uint8_t> planPlayer(int n, std::mt19937& rng, bool late) {
    static const uint8_t keysOf[] = {PlayerState::KEY_BIT_UP, PlayerState::KEY_BIT_UP | PlayerState::KEY_BIT_RIGHT,
                                     PlayerState::KEY_BIT_RIGHT, 0, PlayerState::KEY_BIT_LEFT,
                                     PlayerState::KEY_BIT_FIRE | PlayerState::KEY_BIT_RIGHT};
    std::mt19937 plan(5);
    KeyChanges k;
    int tick = 0;
    uint8_t last = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t keys;
        do keys = keysOf[plan() % 6];
        while (keys == last);
        last = keys;
        k.addTick(tick + (late ? 1 + static_cast<int>(rng() % 5) : 0), keys);
        tick += 5 + static_cast<int>(plan() % 116);
    }
    return k.encode();
}

}  // namespace vwtest
