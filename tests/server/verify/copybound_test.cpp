// The one-pass bound's give-up: told what a held run must reach, it gives up
// once the rest of the held run cannot bring the sum there, and never for a
// pair whose evidence reaches it, wherever in the run the copied part lies
// (a copy of the last changes alone is the one whose evidence comes latest).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"
#include "playerstate.h"

namespace {

const uint8_t U = PlayerState::KEY_BIT_UP, L = PlayerState::KEY_BIT_LEFT, R = PlayerState::KEY_BIT_RIGHT,
              F = PlayerState::KEY_BIT_FIRE;

KeyChanges changesOf(const std::vector<KeyChanges::Change>& list) {
    KeyChanges k;
    for (const KeyChanges::Change& c : list) k.addTick(c.tick, c.keys);
    return k;
}

// A run of `n` changes at intervals of 5 to 120 ticks, each flipping one
// key: every change a key apart from the one before, where the alignment
// may put a change on its neighbour's (the densest lists of cells).
std::vector<KeyChanges::Change> flipping(int n, std::mt19937& rng) {
    const uint8_t bits[] = {U, L, R, F, PlayerState::KEY_BIT_DOWN};
    std::vector<KeyChanges::Change> out;
    uint8_t keys = 0;
    for (int i = 0, tick = 0; i < n; ++i, tick += 5 + static_cast<int>(rng() % 116)) {
        keys ^= bits[rng() % 5];
        out.push_back({keys, tick});
    }
    return out;
}

// The run played by an independent player from change `from` on (each a
// reaction of 1 to 5 ticks), the changes before it as the owner played them
// (a copy of the first changes alone), or the other way round.
std::vector<KeyChanges::Change> partly(const std::vector<KeyChanges::Change>& owner, int from, bool copyFirst,
                                       std::mt19937& rng) {
    std::vector<KeyChanges::Change> out = owner;
    for (int i = 0; i < static_cast<int>(out.size()); ++i)
        if ((i >= from) == copyFirst) out[static_cast<size_t>(i)].tick += 1 + static_cast<int>(rng() % 5);
    // Reactions may reorder two changes a tick or so apart: keep them in order.
    for (size_t i = 1; i < out.size(); ++i) out[i].tick = std::max(out[i].tick, out[i - 1].tick + 1);
    return out;
}

TEST(CopyBoundTest, TheOnePassBoundGivesUpOnlyWhereTheEvidenceCannotReach) {
    std::mt19937 rng(11);
    const LevelRates* levels[] = {&LevelRates::everyLevel(), &LevelRates::named("Medium/Spike Gallery")};
    int above = 0, givenUp = 0;
    for (const LevelRates* rates : levels)
        for (int n : {60, 240}) {
            const std::vector<KeyChanges::Change> own = flipping(n, rng);
            const KeyChanges owner = changesOf(own);
            for (int part = 0; part <= 8; ++part)
                for (bool copyFirst : {true, false}) {
                    const KeyChanges upload = changesOf(partly(own, n * part / 8, copyFirst, rng));
                    const double e = CopyOdds::judge(owner, upload, *rates).evidence;
                    SCOPED_TRACE(std::to_string(n) + " changes, copied " + (copyFirst ? "before " : "from ") +
                                 std::to_string(n * part / 8) + ", evidence " + std::to_string(e));
                    // What is asked just at, a little under and well under the
                    // evidence, and above it.
                    for (double below : {e, e - 0.01, e - 1, e / 2, e + 1, e + 20, e * 2 + 5}) {
                        const double quick = CopyOdds::quickBound(owner, upload, *rates, below);
                        if (below <= e) {
                            EXPECT_GE(quick, e - 1e-9) << "asked for " << below;
                        } else {
                            ++above;
                            givenUp += quick < below;
                        }
                    }
                }
        }
    // It gives up at all: of what is asked above the evidence, a third or more.
    EXPECT_GT(givenUp, above / 3);
}

// What the bound works out of a held run alone, prepared once and given with
// every upload, bounds each to the bit as worked out for it; prepared under
// other rates, or of another run, it is passed over.
TEST(CopyBoundTest, AHeldRunPreparedOnceBoundsEveryUploadAsWorkedOutForIt) {
    std::mt19937 rng(12);
    const LevelRates& anyLevel = LevelRates::everyLevel();
    const LevelRates& spikes = LevelRates::named("Medium/Spike Gallery");
    for (int n : {60, 240}) {
        const std::vector<KeyChanges::Change> own = flipping(n, rng);
        const KeyChanges owner = changesOf(own), other = changesOf(flipping(n, rng));
        std::vector<KeyChanges> uploads = {owner, other, changesOf(flipping(n / 2, rng))};
        for (int part : {0, 4, 7}) uploads.push_back(changesOf(partly(own, n * part / 8, part != 4, rng)));
        for (const LevelRates* rates : {&anyLevel, &spikes}) {
            const LevelRates& elsewhere = rates == &anyLevel ? spikes : anyLevel;
            const std::shared_ptr<const CopyOdds::Held> prepared = CopyOdds::prepare(owner, *rates);
            const std::shared_ptr<const CopyOdds::Held> otherRates = CopyOdds::prepare(owner, elsewhere);
            const std::shared_ptr<const CopyOdds::Held> shorter = CopyOdds::prepare(changesOf(flipping(n - 1, rng)), *rates);
            for (size_t u = 0; u < uploads.size(); ++u) {
                const std::shared_ptr<const CopyOdds::Upload> up = CopyOdds::prepare(uploads[u]);
                const double e = CopyOdds::judge(owner, *up, *rates).evidence;
                for (double below : {-std::numeric_limits<double>::infinity(), e - 1, e, e + 1, e * 2 + 5,
                                     CopyOdds::needed(10000)}) {
                    SCOPED_TRACE(std::to_string(n) + " changes, upload " + std::to_string(u) + ", asked for " +
                                 std::to_string(below));
                    const double quick = CopyOdds::quickBound(owner, *up, *rates, below);
                    EXPECT_EQ(CopyOdds::quickBound(owner, *up, *rates, below, prepared.get()), quick);
                    EXPECT_EQ(CopyOdds::quickBound(owner, *up, *rates, below, otherRates.get()), quick);
                    EXPECT_EQ(CopyOdds::quickBound(owner, *up, *rates, below, shorter.get()), quick);
                    EXPECT_EQ(CopyOdds::evidenceBound(owner, *up, *rates, below, prepared.get()),
                              CopyOdds::evidenceBound(owner, *up, *rates, below));
                }
            }
        }
    }
}

}  // namespace
