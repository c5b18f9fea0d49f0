#pragma once
// What the copy rule reads of a run of keys: the keys its ship acted on
// (Player::actedKeys), played as verification plays a replay, not the keys
// held (a key held where it moves nothing is no part of the run).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "keychanges.h"
#include "levelrun.h"

// With `played`, how the run of `keys` on `level` ended.
inline KeyChanges actedChanges(const QuibLevel& level, const std::vector<uint8_t>& keys,
                               levelrun::RunResult* played = nullptr) {
    std::vector<uint8_t> acted;
    const levelrun::RunResult r = levelrun::playKeys(level, keys, nullptr, &acted);
    if (played) *played = r;
    return KeyChanges::ofKeys(acted);
}

// The keys of a run up to its win (or its end), and what the rule reads of
// them; `played`: how it ended.
inline std::vector<uint8_t> keysToTheEnd(const QuibLevel& level, std::vector<uint8_t> keys, KeyChanges& read,
                                         levelrun::RunResult& played) {
    read = actedChanges(level, keys, &played);
    keys.resize(static_cast<size_t>(std::min<int>(played.ticks, static_cast<int>(keys.size()))));
    return keys;
}
