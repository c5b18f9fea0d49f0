/*
 * Turns a recording of keys per tick into a slightly altered one. The keys are reduced to the
 * ticks on which they change, the edits are made on or between those changes, and the keys per
 * tick are written out again. All randomness comes from the caller's generator, so its state fixes
 * the result.
 */
#include "copieredit.h"

#include <algorithm>

#include "playerstate.h"

namespace levelrun {

namespace {

struct Change {
    uint8_t keys;
    int tick;
};

std::vector<Change> changesOf(const std::vector<uint8_t>& keys) {
    std::vector<Change> out;
    uint8_t held = 0;
    for (size_t t = 0; t < keys.size(); ++t)
        if (keys[t] != held) out.push_back({held = keys[t], static_cast<int>(t)});
    return out;
}

// Each change fills the rest of the run and the next one overwrites its tail, so changes must come
// in tick order.
std::vector<uint8_t> keysOf(const std::vector<Change>& changes, size_t ticks) {
    std::vector<uint8_t> keys(ticks, 0);
    for (const Change& c : changes)
        if (c.tick >= 0 && static_cast<size_t>(c.tick) < ticks) std::fill(keys.begin() + c.tick, keys.end(), c.keys);
    return keys;
}

int draw(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

}  // namespace

std::vector<uint8_t> copierEdited(const std::vector<uint8_t>& keys, const CopierEdit& edit, std::mt19937& rng) {
    std::vector<Change> c = changesOf(keys);
    // At least 1, or the loops below would not advance and the draw's range would be empty.
    const int every = std::max(1, edit.every);
    std::vector<uint8_t> out;
    // Starts at 1 because the lower bound needs a change before; the run's first change stays put.
    if (!edit.tap) {
        // A press moved stays between its neighbours: the keys keep their order.
        for (size_t first = 1; first < c.size(); first += static_cast<size_t>(every)) {
            const size_t at = first + static_cast<size_t>(draw(rng, 0, every - 1));
            if (at >= c.size()) break;
            const int by = draw(rng, 1, 3) * (draw(rng, 0, 1) ? 1 : -1);
            const int lo = c[at - 1].tick + 1;
            const int hi = at + 1 < c.size() ? c[at + 1].tick - 1 : static_cast<int>(keys.size()) - 1;
            // With changes at 10, 12 and 20, moving the middle one by -3 gives 9, held to 11.
            // Between direct neighbours it cannot move at all.
            c[at].tick = std::min(std::max(c[at].tick + by, lo), hi);
        }
        out = keysOf(c, keys.size());
    } else {
        out = keys;
        const uint8_t taps[] = {PlayerState::KEY_BIT_FIRE, PlayerState::KEY_BIT_LEFT, PlayerState::KEY_BIT_RIGHT};
        for (size_t first = 0; first + 1 < c.size(); first += static_cast<size_t>(every)) {
            const size_t at = first + static_cast<size_t>(draw(rng, 0, every - 1));
            if (at + 1 >= c.size()) break;
            // The flip keeps off both changes' own ticks; a key already held is let go for that
            // tick instead of pressed.
            const int lo = c[at].tick + 1, hi = c[at + 1].tick - 1;
            if (hi < lo) continue;  // no tick between: no room for a tap
            out[static_cast<size_t>(draw(rng, lo, hi))] ^= taps[draw(rng, 0, 2)];
        }
    }
    // Reaches from 1 to 119 ticks before the last, so the last tick, which the padding repeats,
    // keeps its keys.
    if (edit.endChanged && out.size() > 120)
        out[out.size() - 1 - static_cast<size_t>(draw(rng, 1, 119))] ^= PlayerState::KEY_BIT_RIGHT;
    out.resize(out.size() + 60, out.empty() ? 0 : out.back());
    return out;
}

}  // namespace levelrun
