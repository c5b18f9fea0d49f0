#pragma once
// The key changes of a long run of its own (`seed`), as the verifier keeps
// them: a copy that keeps them all is refused by the copy rule, which no
// independent player comes near.
#include <cstdint>
#include <random>
#include <vector>

#include "keychanges.h"
#include "playerstate.h"

namespace vwtest {

inline std::vector<uint8_t> longRunChanges(unsigned seed) {
    const uint8_t keys[] = {PlayerState::KEY_BIT_UP, PlayerState::KEY_BIT_RIGHT, 0, PlayerState::KEY_BIT_LEFT,
                            PlayerState::KEY_BIT_FIRE | PlayerState::KEY_BIT_RIGHT};
    std::mt19937 rng(seed);
    std::vector<uint8_t> perTick;
    for (int change = 0; change < 150; ++change)
        perTick.insert(perTick.end(), 5 + rng() % 60, keys[(change + rng() % 4 + 1) % 5]);
    return KeyChanges::ofKeys(perTick).encode();
}

}  // namespace vwtest
