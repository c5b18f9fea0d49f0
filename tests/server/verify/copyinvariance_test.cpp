// What a copier can change without changing his source's timing does not
// lower a copy's evidence by more than a stated cost an edit: properties of
// random edits (deterministic seeds) on the shipped runs the copy rule
// protects, each weighed by its level's own rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"
#include "levelrun.h"
#include "playerstate.h"
#include "verify_fixture.h"

namespace {

struct Protected {
    std::string level;
    KeyChanges run;
    double evidence;  // of its exact copy
};

// Every shipped run of 38 acted changes or more (the 19 the rule protects),
// as its ship acted on it.
const std::vector<Protected>& protectedRuns() {
    static const std::vector<Protected> runs = [] {
        std::vector<Protected> out;
        for (const levelrun::Source& s : verifytest::shippedLevels()) {
            std::vector<uint8_t> acted;
            levelrun::playKeys(s.level, levelrun::runKeys(verifytest::winningRuns().at(s.id())), nullptr, &acted);
            const KeyChanges run = KeyChanges::ofKeys(acted);
            if (run.size() < 38) continue;
            out.push_back({s.id(), run, CopyOdds::judge(run, run, LevelRates::named(s.id())).evidence});
        }
        return out;
    }();
    return runs;
}

KeyChanges changesOf(const std::vector<KeyChanges::Change>& list) {
    KeyChanges k;
    for (const KeyChanges::Change& c : list) k.addTick(c.tick, c.keys);
    return k;
}

const int SEEDS = 3;

// Whatever the seed, each protected run's edited copy keeps its exact copy's
// evidence less `costPerEdit` for each of its `edits`.
template <typename Edit>
void holdsOnEveryProtectedRun(const char* what, int edits, double costPerEdit, Edit edit) {
    ASSERT_EQ(protectedRuns().size(), 19u);
    double mostLost = 0;
    for (const Protected& p : protectedRuns())
        for (unsigned seed = 1; seed <= SEEDS; ++seed) {
            std::mt19937 rng(seed);
            const KeyChanges copy = changesOf(edit(p.run.list(), rng));
            const double e = CopyOdds::judge(p.run, copy, LevelRates::named(p.level)).evidence;
            mostLost = std::max(mostLost, (p.evidence - e) / edits);
            EXPECT_GE(e, p.evidence - edits * costPerEdit)
                << what << ", " << p.level << " (" << p.run.size() << " changes), seed " << seed << ": exact copy "
                << p.evidence;
        }
    printf("%s: at most %.2f nats lost an edit\n", what, mostLost);
}

// A wait: every change from one on later by some ticks, or idle ticks cut
// from the interval before it; at the start (the first change later by up to
// a minute), and twice mid-run.
TEST(CopyInvarianceTest, WaitsAddedOrCutAnywhereCostACopyLittle) {
    holdsOnEveryProtectedRun("a wait at the start and two mid-run", 3, 10,
                             [](std::vector<KeyChanges::Change> c, std::mt19937& rng) {
                                 auto wait = [&](size_t from, int ticks) {
                                     for (size_t k = from; k < c.size(); ++k) c[k].tick += ticks;
                                 };
                                 wait(0, static_cast<int>(rng() % 3600));
                                 for (int w = 0; w < 2; ++w) {
                                     const size_t at = 1 + rng() % (c.size() - 1);
                                     const int room = c[at].tick - c[at - 1].tick - 1;
                                     wait(at, rng() % 2 ? static_cast<int>(rng() % 3600)
                                                        : -static_cast<int>(rng() % (room + 1)));
                                 }
                                 return c;
                             });
}

// One key more, or one fewer, on the tick of an owner's change, for that
// tick only (undone on the next where the owner's next change leaves room; a
// shot lasts its tick anyway): on eight changes drawn at random.
TEST(CopyInvarianceTest, AKeyAddedOrDroppedOnKeptTicksCostsACopyLittle) {
    holdsOnEveryProtectedRun("a key more or fewer on eight kept ticks", 8, 10,
                             [](const std::vector<KeyChanges::Change>& own, std::mt19937& rng) {
                                 std::vector<bool> edited(own.size(), false);
                                 for (int e = 0; e < 8; ++e) edited[rng() % own.size()] = true;
                                 std::vector<KeyChanges::Change> c;
                                 for (size_t k = 0; k < own.size(); ++k) {
                                     if (!edited[k]) {
                                         c.push_back(own[k]);
                                         continue;
                                     }
                                     const uint8_t key = static_cast<uint8_t>(1u << (rng() % 5));
                                     c.push_back({static_cast<uint8_t>(own[k].keys ^ key), own[k].tick});
                                     if (k + 1 == own.size() || own[k + 1].tick > own[k].tick + 1)
                                         c.push_back({own[k].keys, own[k].tick + 1});
                                 }
                                 return c;
                             });
}

}  // namespace
