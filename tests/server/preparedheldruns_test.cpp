// What the bound works out of each held run, kept across uploads: served
// only for the very run, key changes and rates it was worked out from, and
// never more than its memory bound holds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"
#include "levelrates.h"
#include "playerstate.h"
#include "preparedheldruns.h"

namespace {

struct KeptRun {
    MD5Hash id;
    KeyChanges changes;
    uint64_t digest = 0;
};

// A run of `n` changes at intervals of 3 to 60 ticks, each flipping a key.
KeptRun runOf(const std::string& name, int n, std::mt19937& rng, const PreparedHeldRuns& kept) {
    const uint8_t bits[] = {PlayerState::KEY_BIT_UP, PlayerState::KEY_BIT_LEFT, PlayerState::KEY_BIT_RIGHT,
                            PlayerState::KEY_BIT_FIRE};
    KeptRun r;
    r.id.setPlainText(name.data(), static_cast<int>(name.size()));
    uint8_t keys = 0;
    for (int i = 0, tick = 0; i < n; ++i, tick += 3 + static_cast<int>(rng() % 58)) {
        keys ^= bits[rng() % 4];
        r.changes.addTick(tick, keys);
    }
    r.digest = kept.digestOf(r.changes.encode());
    return r;
}

std::shared_ptr<const CopyOdds::Held> ask(PreparedHeldRuns& kept, const KeptRun& r, const LevelRates& rates, bool mayAdd) {
    bool added = false;
    return kept.of(r.id, r.digest, r.changes, rates, mayAdd, added);
}

TEST(PreparedHeldRunsTest, ServedOnlyForTheRunItsChangesAndTheRatesItWasWorkedOutUnder) {
    std::mt19937 rng(1);
    PreparedHeldRuns kept;
    const LevelRates& anyLevel = LevelRates::everyLevel();
    const LevelRates& spikes = LevelRates::named("Medium/Spike Gallery");
    const KeptRun run = runOf("held", 80, rng, kept);
    KeptRun superseded = runOf("held", 80, rng, kept);  // the same identity, other changes
    ASSERT_NE(superseded.digest, run.digest);

    bool added = false;
    const auto first = kept.of(run.id, run.digest, run.changes, anyLevel, true, added);
    ASSERT_TRUE(first);
    EXPECT_TRUE(added);
    // Asked again as it was: the same, not worked out again.
    EXPECT_EQ(kept.of(run.id, run.digest, run.changes, anyLevel, true, added), first);
    EXPECT_FALSE(added);
    // Under other rates, or with other changes, nothing is served for it.
    EXPECT_FALSE(ask(kept, run, spikes, false));
    EXPECT_FALSE(ask(kept, superseded, anyLevel, false));
    // Worked out again for those, each bounds as worked out for it; and the
    // run superseded is no longer served.
    const std::shared_ptr<const CopyOdds::Upload> upload = CopyOdds::prepare(run.changes);
    const double needed = CopyOdds::needed(10000);
    const auto underSpikes = ask(kept, run, spikes, true);
    ASSERT_TRUE(underSpikes);
    EXPECT_EQ(CopyOdds::quickBound(run.changes, *upload, spikes, needed, underSpikes.get()),
              CopyOdds::quickBound(run.changes, *upload, spikes, needed));
    const auto latest = ask(kept, superseded, anyLevel, true);
    ASSERT_TRUE(latest);
    EXPECT_EQ(CopyOdds::quickBound(superseded.changes, *upload, anyLevel, needed, latest.get()),
              CopyOdds::quickBound(superseded.changes, *upload, anyLevel, needed));
    EXPECT_FALSE(ask(kept, run, anyLevel, false));
    EXPECT_EQ(kept.count(), 2u);
}

// Rates made apart from the server's tables have no lasting identity (another
// could take their place in memory): nothing of them is kept.
TEST(PreparedHeldRunsTest, RatesOfNoTableAreNotKept) {
    std::mt19937 rng(2);
    PreparedHeldRuns kept;
    const LevelRates own = LevelRates::everyLevel();
    const KeptRun run = runOf("held", 40, rng, kept);
    EXPECT_FALSE(ask(kept, run, own, true));
    EXPECT_EQ(kept.count(), 0u);
}

// Past its bound the runs not asked for since the eviction last passed them
// go first: a run asked for between additions stays, and what is kept never
// holds more than the bound.
TEST(PreparedHeldRunsTest, PastItsBoundTheRunsNotAskedForGoFirst) {
    std::mt19937 rng(3);
    PreparedHeldRuns probe;
    const LevelRates& rates = LevelRates::everyLevel();
    ask(probe, runOf("probe", 100, rng, probe), rates, true);
    const size_t each = probe.bytes();
    PreparedHeldRuns kept(each * 4 + each / 2);  // room for four runs
    std::vector<KeptRun> runs;
    for (int i = 0; i < 12; ++i) runs.push_back(runOf("run " + std::to_string(i), 100, rng, kept));
    ask(kept, runs[0], rates, true);
    for (size_t i = 1; i < runs.size(); ++i) {
        ask(kept, runs[i], rates, true);
        EXPECT_TRUE(ask(kept, runs[0], rates, false)) << "the run asked for after every addition, at " << i;
        EXPECT_LE(kept.bytes(), each * 4 + each / 2);
        EXPECT_LE(kept.count(), 4u);
    }
    EXPECT_TRUE(ask(kept, runs.back(), rates, false));
    int stillKept = 0;
    for (size_t i = 1; i + 3 < runs.size(); ++i) stillKept += ask(kept, runs[i], rates, false) != nullptr;
    EXPECT_EQ(stillKept, 0) << "runs asked for once, long ago";
}

}  // namespace
