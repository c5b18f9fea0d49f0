// The reaction time of the player's keys: a change it decides on takes effect
// nine ticks later, moved by -2 to +2 ticks drawn from the run's seed, in the
// order decided, while the player itself expects it at the nominal time.
#include "keyschedule.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "levelrun.h"

using levelrun::KeySchedule;
using namespace levelrun::keybits;

namespace {

struct Played {
    std::vector<int> decided;   // ticks of the decisions that changed keys
    std::vector<int> changes;   // ticks the held keys changed
    std::vector<uint8_t> keys;  // the keys of each change
};

// Decides on every ninth tick, going through the pattern, and plays 200 ticks;
// the last decisions come early enough to take effect within them.
Played play(unsigned seed, const std::vector<uint8_t>& pattern) {
    KeySchedule schedule(seed);
    Played p;
    uint8_t held = 0, last = 0;
    for (int tick = 0; tick < 200; ++tick) {
        if (tick % 9 == 0 && tick < 180) {
            const uint8_t k = pattern[(tick / 9) % pattern.size()];
            if (k != last) p.decided.push_back(tick);
            last = k;
            schedule.decide(tick, k);
        }
        const uint8_t now = schedule.keysAt(tick);
        if (now != held) {
            p.changes.push_back(tick);
            p.keys.push_back(now);
        }
        held = now;
    }
    return p;
}

}  // namespace

TEST(KeySchedule, EachChangeComesAReactionTimeLaterMovedByAtMostTwoTicks) {
    // Held keys, a key held again (no change), a fire press and its release.
    const std::vector<uint8_t> pattern = {L, L, 0, R | U, F, 0, R};
    std::set<int> shifts;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const Played p = play(seed, pattern);
        ASSERT_EQ(p.changes.size(), p.decided.size()) << "a change was lost, added or merged";
        for (size_t i = 0; i < p.changes.size(); ++i) {
            const int shift = p.changes[i] - p.decided[i] - KeySchedule::kReactionTicks;
            EXPECT_GE(shift, -2);
            EXPECT_LE(shift, 2);
            shifts.insert(shift);
        }
        const Played again = play(seed, pattern);
        EXPECT_EQ(again.changes, p.changes) << "a seed repeats its shifts";
        EXPECT_EQ(again.keys, p.keys);
    }
    EXPECT_EQ(shifts, (std::set<int>{-2, -1, 0, 1, 2}));
    EXPECT_NE(play(1, pattern).changes, play(2, pattern).changes);
}

TEST(KeySchedule, ThePlayerExpectsItsChangesAtTheirNominalTime) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        KeySchedule schedule(seed);
        schedule.decide(0, R);
        schedule.decide(9, L);
        EXPECT_EQ(schedule.decided(), L);
        EXPECT_EQ(schedule.expectedAt(8), 0);
        EXPECT_EQ(schedule.expectedAt(9), R);
        EXPECT_EQ(schedule.expectedAt(18), L);
        // Whether or not the change came early, the expectation stays the same.
        for (int tick = 0; tick <= 8; ++tick) schedule.keysAt(tick);
        EXPECT_EQ(schedule.expectedAt(9), R);
        EXPECT_EQ(schedule.expectedAt(17), R);
        EXPECT_EQ(schedule.expectedAt(18), L);
    }
}
