#pragma once
// What the copy rule reads of a run of keys: the keys its ship acted on
// (Player::actedKeys), played as verification plays a replay, not the keys
// held (a key held where it moves nothing is no part of the run).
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
