#pragma once
// Simulated players of a run's plan, for the copy rule's benchmarks: each
// change of the plan a reaction of 1 to 5 ticks later, drawn per change; or
// a steady delay of the player's own with a spread around it.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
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

// A player's timing of a plan: every change `delay` ticks late, give or take
// a spread drawn per change (Gaussian of `spread` ticks, rounded to the tick),
// then late again by 0 to `lateMost` ticks drawn per change; each change at
// least a tick after the one before. The first `opening` changes are played
// at the ticks given instead (an opening learnt to the tick).
struct PlanTiming {
    int delay = 0;
    double spread = 0;
    int lateMost = 0;
    std::vector<int> opening;
};
inline std::vector<KeyChanges::Change> timedChanges(const KeyChanges& plan, const PlanTiming& t, std::mt19937& rng) {
    std::normal_distribution<double> around(0.0, t.spread > 0 ? t.spread : 1.0);
    std::uniform_int_distribution<int> late(0, std::max(t.lateMost, 0));
    std::vector<KeyChanges::Change> c = plan.list();
    int last = -1;
    for (size_t i = 0; i < c.size(); ++i) {
        int tick = c[i].tick + t.delay;
        if (t.spread > 0) tick += static_cast<int>(std::lround(around(rng)));
        if (t.lateMost > 0) tick += late(rng);
        if (i < t.opening.size()) tick = t.opening[i];
        c[i].tick = std::max(tick, last + 1);
        last = c[i].tick;
    }
    return c;
}

// A masher's keys: what he means (the changes), with presses the ship
// ignores added while it flies: Fire kept held 2 to 6 ticks after each
// press (a held Fire acts only once seen up; it is let go a tick before the
// next press), and one-tick taps of Left and Right together (the turns, and
// the swings, cancel) on ticks he holds neither, one every 5 to 30 ticks.
inline std::vector<uint8_t> mashed(const std::vector<KeyChanges::Change>& c, int ticks, std::mt19937& rng) {
    std::vector<uint8_t> keys = keysOf(c, ticks);
    const uint8_t fire = PlayerState::KEY_BIT_FIRE;
    const uint8_t turns = PlayerState::KEY_BIT_LEFT | PlayerState::KEY_BIT_RIGHT;
    std::uniform_int_distribution<int> hold(2, 6), gap(5, 30);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!(keys[i] & fire) || (i > 0 && (keys[i - 1] & fire))) continue;
        size_t nextPress = keys.size();
        for (size_t k = i + 1; k < keys.size(); ++k)
            if (keys[k] & fire) {
                nextPress = k;
                break;
            }
        const size_t until = std::min(i + static_cast<size_t>(hold(rng)), nextPress >= 2 ? nextPress - 2 : 0);
        for (size_t k = i + 1; k <= until && k < keys.size(); ++k) keys[k] |= fire;
        i = std::max(i, until);
    }
    for (size_t i = static_cast<size_t>(gap(rng)); i < keys.size(); i += static_cast<size_t>(gap(rng)))
        if (!(keys[i] & turns)) keys[i] |= turns;
    return keys;
}

// A level's part of a player's seed, by its name: the same players whatever
// levels a run takes.
inline unsigned nameSeed(const std::string& name) {
    unsigned h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}
