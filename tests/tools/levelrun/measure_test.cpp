// The tolerance copies of a run: every change of keys moves by at most a few
// ticks, and the run still presses the same keys in the same order, so a copy
// differs from the run in its timing alone.
#include <gtest/gtest.h>

#include <vector>

#include "measure.h"
#include "playerstate.h"

using levelrun::jitteredKeys;
using levelrun::kMaxShift;

namespace {

struct Change {
    int tick;
    uint8_t keys;
};

std::vector<Change> changes(const std::vector<uint8_t>& keys) {
    std::vector<Change> out;
    uint8_t held = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != held) out.push_back({static_cast<int>(i), held = keys[i]});
    return out;
}

}  // namespace

TEST(ToleranceCopies, KeepTheKeysInOrderAndMoveEachChangeALittle) {
    const uint8_t F = PlayerState::KEY_BIT_FIRE, R = PlayerState::KEY_BIT_RIGHT, L = PlayerState::KEY_BIT_LEFT;
    // Taps of one tick, held keys, and changes close together.
    std::vector<uint8_t> run(200, 0);
    run[0] = F;
    for (int t = 10; t < 60; ++t) run[t] = R;
    run[61] = F;
    run[62] = L;
    for (int t = 63; t < 120; ++t) run[t] = L | F;
    const std::vector<Change> original = changes(run);
    bool moved = false;
    for (unsigned seed = 0; seed < 50; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> copy = jitteredKeys(run, seed);
        const std::vector<Change> got = changes(copy);
        ASSERT_EQ(got.size(), original.size()) << "a change was lost or added";
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].keys, original[i].keys);
            // Pushed later only to stay after the change before it.
            const int limit = kMaxShift + static_cast<int>(i);
            EXPECT_LE(std::abs(got[i].tick - original[i].tick), limit);
            if (got[i].tick != original[i].tick) moved = true;
        }
        EXPECT_GE(copy.size(), run.size() + kMaxShift);
        EXPECT_EQ(copy, jitteredKeys(run, seed)) << "a copy is reproducible";
    }
    EXPECT_TRUE(moved);
}
