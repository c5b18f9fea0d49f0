#pragma once
// What a copier makes of another player's run when he searches for a copy
// that a rule of exact windows lets through: one edit in every stretch of
// `every` key changes (a press moved 1 to 3 ticks either way, or a one-tick
// tap of another key between two changes), and perhaps a key flipped on one
// tick near the end. Each call draws one recording of the search.
#include <cstdint>
#include <random>
#include <vector>

namespace levelrun {

struct CopierEdit {
    int every = 4;            // one edit in every this many changes
    bool tap = false;         // a one-tick tap, else a press moved
    bool endChanged = false;  // and a key flipped on one of the last 119 ticks
};

// `keys`: the owner's keys per tick up to the win. The result is as long
// plus a second of the last keys held, so a run made slower still ends.
std::vector<uint8_t> copierEdited(const std::vector<uint8_t>& keys, const CopierEdit& edit, std::mt19937& rng);

}  // namespace levelrun
