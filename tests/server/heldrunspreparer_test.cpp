// The held runs' part of the bound worked out before the server serves: every
// run of the levels given that a judge would bound is kept, the levels of the
// most runs first, never past the kept runs' bound; and a judgement reads the
// same answers whether its runs were prepared at start, by uploads, or not
// kept at all, and prepares nothing more when they were prepared at start.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "copyjudge.h"
#include "heldrunspreparer.h"
#include "numbered_hash.h"
#include "plan_players.h"
#include "testdatabase.h"

namespace {

std::vector<uint8_t> playerOf(int n, std::mt19937& rng, bool late) { return vwtest::planPlayer(n, rng, late); }

const LevelRates& anyLevel() { return LevelRates::everyLevel(); }

class HeldRunsPreparerTest : public vwtest::StoreKindTest {
protected:
    // The run of a player of its own on `level`, its key changes `changes`.
    void hold(const MD5Hash& level, const std::vector<uint8_t>& changes) {
        const int n = players++;
        StoredAccount a;
        a.nameKey = "P" + std::to_string(n);
        a.playerGUID = vwtest::numberedHash(n, 0x51);
        a.passwordHash = "-";
        ASSERT_EQ(store.accounts().createAccount(a, "", 1), StoreStatus::Ok);
        VerifiedReplay v;
        v.replayHash = vwtest::numberedHash(n, 0x52);
        v.levelHash = level;
        v.nameKey = a.nameKey;
        v.timeMs = 60000 + n;
        v.pathDigest = vwtest::numberedHash(n, 0x53);
        v.keyChanges = changes;
        v.bytes.assign(100, 7);
        bool best = false, copied = false;
        RunHolder holder;
        ASSERT_EQ(store.runs().addVerifiedUnlessCopied(v, 1, "copy", CopyJudge(), best, copied, holder),
                  StoreStatus::Ok);
        ASSERT_TRUE(best);
    }
    // The runs an upload of no held player's on `level` is judged against.
    std::vector<HeldRun> heldOn(const MD5Hash& level) {
        VerifiedReplay v;
        v.levelHash = level;
        v.nameKey = "UPLOADER";
        std::vector<HeldRun> runs, all;
        EXPECT_EQ(store.runs().copyCandidates(v, runs), StoreStatus::Ok);
        std::vector<MD5Hash> named;
        for (const HeldRun& h : runs) named.push_back(h.replayHash);
        EXPECT_EQ(store.runs().copyCandidates(v, all, &named), StoreStatus::Ok);
        return all;
    }
    int players = 0;
    const MD5Hash many = vwtest::numberedHash(1, 0x54), few = vwtest::numberedHash(2, 0x54),
                  other = vwtest::numberedHash(3, 0x54);
    std::mt19937 rng{11};
};

TEST_P(HeldRunsPreparerTest, EveryRunAJudgeBoundsIsPreparedAndJudgementsReadTheSameAnswers) {
    const std::vector<uint8_t> plan = playerOf(200, rng, false);
    for (int i = 0; i < 8; ++i) hold(many, playerOf(200, rng, true));
    hold(many, plan);  // the source of the copy uploaded below
    for (int i = 0; i < 3; ++i) hold(few, playerOf(150, rng, true));
    // Too short to be anyone's source: no judge bounds it, so it is not kept.
    hold(few, playerOf(3, rng, true));
    // A level not given: its runs wait for its uploads.
    hold(other, playerOf(200, rng, true));

    PreparedHeldRuns atStart;
    const HeldRunsPreparer::Outcome o =
        HeldRunsPreparer::prepare(store.runs(), {{many, &anyLevel()}, {few, &anyLevel()}}, atStart);
    EXPECT_FALSE(o.storeFailed);
    EXPECT_FALSE(o.full);
    EXPECT_EQ(o.levels, 2u);
    EXPECT_EQ(o.runs, 12u);
    EXPECT_EQ(atStart.count(), 12u);
    EXPECT_EQ(o.bytes, atStart.bytes());

    const std::vector<HeldRun> held = heldOn(many);
    ASSERT_EQ(held.size(), 9u);
    const struct {
        std::vector<uint8_t> upload;
        long answer;
    } cases[] = {{plan, 8}, {playerOf(200, rng, true), -1}, {held[2].keyChanges, 2}};
    PreparedHeldRuns byUploads;
    for (const auto& c : cases) {
        // Prepared at start, by the uploads as they come, or not kept: the
        // same answer, and nothing more prepared where the start had.
        EXPECT_EQ(CopyJudgeOfUpload(c.upload, anyLevel(), true, &atStart)(held), c.answer);
        EXPECT_EQ(CopyJudgeOfUpload(c.upload, anyLevel(), true, &byUploads)(held), c.answer);
        EXPECT_EQ(CopyJudgeOfUpload(c.upload, anyLevel(), true, nullptr)(held), c.answer);
        EXPECT_EQ(atStart.count(), 12u);
    }
    EXPECT_EQ(byUploads.count(), held.size());
}

TEST_P(HeldRunsPreparerTest, TheLevelOfMostRunsComesFirstAndNothingIsPreparedPastTheBound) {
    for (int i = 0; i < 4; ++i) hold(few, playerOf(150, rng, true));
    for (int i = 0; i < 10; ++i) hold(many, playerOf(150, rng, true));
    // Room for some 6 such runs (each some 4 KB with its keeping).
    PreparedHeldRuns sizing;
    ASSERT_EQ(HeldRunsPreparer::prepare(store.runs(), {{few, &anyLevel()}}, sizing).runs, 4u);
    const size_t eachRun = sizing.bytes() / 4;
    PreparedHeldRuns kept(eachRun * 6 + eachRun / 2);
    const HeldRunsPreparer::Outcome o =
        HeldRunsPreparer::prepare(store.runs(), {{few, &anyLevel()}, {many, &anyLevel()}}, kept);
    EXPECT_TRUE(o.full);
    EXPECT_FALSE(o.storeFailed);
    EXPECT_EQ(o.levels, 1u);
    EXPECT_EQ(o.runs, 6u);
    // None evicted: every run prepared is still kept.
    EXPECT_EQ(kept.count(), 6u);
    EXPECT_LE(kept.bytes(), eachRun * 6 + eachRun / 2);
    // And those are the level of more runs'.
    for (const HeldRun& h : heldOn(few)) {
        KeyChanges changes;
        ASSERT_TRUE(KeyChanges::decode(h.keyChanges, changes));
        bool added = false;
        EXPECT_FALSE(kept.of(h.replayHash, kept.digestOf(h.keyChanges), changes, anyLevel(), false, added));
    }
}

INSTANTIATE_TEST_SUITE_P(BothStores, HeldRunsPreparerTest,
                         ::testing::Values(vwtest::StoreKind::Sqlite, vwtest::StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
