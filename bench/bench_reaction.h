#pragma once
// Simulated players of a run's plan, for the copy rule's benchmarks: each
// change of the plan a reaction of 1 to 5 ticks later, drawn per change.
#include <algorithm>
#include <random>
#include <vector>

#include "keychanges.h"
#include "playerstate.h"

// Keys per tick of a list of changes, `ticks` long: Fire a tap on its
// change's tick (KeyChanges holds it no longer).
inline std::vector<uint8_t> keysOf(const std::vector<KeyChanges::Change>& c, int ticks) {
    std::vector<uint8_t> keys(static_cast<size_t>(std::max(ticks, 0)), 0);
    for (const KeyChanges::Change& ch : c)
        if (ch.tick < ticks) {
            std::fill(keys.begin() + ch.tick, keys.end(), ch.keys & ~PlayerState::KEY_BIT_FIRE);
            keys[static_cast<size_t>(ch.tick)] = ch.keys;
        }
    return keys;
}

inline std::vector<uint8_t> reactingTo(const KeyChanges& plan, int ticks, std::mt19937& rng) {
    std::uniform_int_distribution<int> late(1, 5);
    std::vector<KeyChanges::Change> c = plan.list();
    int last = -1;
    for (KeyChanges::Change& ch : c) {
        ch.tick = std::max(ch.tick + late(rng), last + 1);
        last = ch.tick;
    }
    return keysOf(c, ticks + 6);
}
