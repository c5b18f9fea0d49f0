// The copy rule as the store asks it: asked first of the runs read before the
// store's write and then of every run held inside it, it answers as if asked
// once of them all, aligning each run once; and the bound it passes held runs
// over by changes no answer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "copyjudge.h"
#include "copyodds.h"
#include "moved_changes.h"
#include "plan_players.h"

namespace {

// Players of a plan agree as the tutorials' do: weighed by the highest rates
// of any level (which players of one long level's plan set: some 0.4 nats an
// interval kept to the tick, so a plan of 200 changes, copied, is told).
const LevelRates& anyLevel() { return LevelRates::everyLevel(); }

// A player of the plan (vwtest::planPlayer).
std::vector<uint8_t> playerOf(int n, std::mt19937& rng, bool late) { return vwtest::planPlayer(n, rng, late); }

HeldRun heldRun(int id, const std::vector<uint8_t>& changes) {
    HeldRun h;
    h.nameKey = "P" + std::to_string(id);
    h.replayHash.setPlainText(h.nameKey.data(), static_cast<int>(h.nameKey.size()));
    h.changesKnown = true;
    h.keyChanges = changes;
    h.takenOrder = id;
    return h;
}

TEST(CopyJudgeTest, AskedBeforeAndThenOfAllItAnswersAsAskedOnceOfAll) {
    std::mt19937 rng(1);
    const std::vector<uint8_t> source = playerOf(200, rng, false);
    std::vector<HeldRun> honest;
    for (int i = 0; i < 30; ++i) honest.push_back(heldRun(i, playerOf(200, rng, true)));
    struct Case {
        const char* what;
        int sourceAt;      // where the upload's source is among the runs, -1: none
        size_t readFirst;  // how many of the runs were read before the write
    };
    const Case cases[] = {
        {"no source", -1, 20},           {"the source read before", 5, 20},
        {"the source taken since", 25, 20}, {"nothing read before", 5, 0},
        {"all read before", 29, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HeldRun> all = honest;
        if (c.sourceAt >= 0) all[static_cast<size_t>(c.sourceAt)].keyChanges = source;
        for (bool bounded : {true, false}) {
            const CopyJudgeOfUpload judge(source, anyLevel(), bounded);
            const std::vector<HeldRun> before(all.begin(), all.begin() + static_cast<long>(c.readFirst));
            if (!before.empty()) judge(before);
            EXPECT_EQ(judge(all), c.sourceAt) << (bounded ? "bounded" : "unbounded");
            EXPECT_EQ(CopyJudgeOfUpload(source, anyLevel(), bounded)(all), c.sourceAt) << (bounded ? "bounded" : "unbounded");
        }
    }
}

// A copier takes a fast run: against a thousand held runs, a copy of the
// fastest is refused with the evidence it would need against four held runs
// evenly shared (ln 4 x 10^18 nats), a copy of a slow run of them with what a
// thousand evenly shared need (ln 10^21) and at most ln 2 more.
TEST(CopyJudgeTest, ACopyOfTheFastestOfManyHeldRunsNeedsLittleMoreThanAgainstItAlone) {
    const double fastestNeeds = std::log(4e18), anyNeeds = std::log(1e21);
    // The shortest plan whose exact copy's evidence lies between the two.
    std::vector<uint8_t> plan;
    double evidence = 0;
    int changes = 10;
    for (; changes < 200; ++changes) {
        std::mt19937 unused;
        plan = playerOf(changes, unused, false);
        KeyChanges k;
        ASSERT_TRUE(KeyChanges::decode(plan, k));
        evidence = CopyOdds::judge(k, k, anyLevel()).evidence;
        if (evidence > fastestNeeds + 0.5 && evidence < anyNeeds) break;
    }
    ASSERT_GT(evidence, fastestNeeds + 0.5);
    ASSERT_LT(evidence, anyNeeds);
    std::mt19937 rng(4);
    std::vector<HeldRun> held;
    for (int i = 0; i < 999; ++i) {
        held.push_back(heldRun(i, playerOf(changes, rng, true)));
        held.back().timeMs = 50000 + i;
    }
    const struct {
        const char* what;
        int64_t sourceTime;
        long answer;
    } cases[] = {{"the source the fastest", 40000, 999}, {"the source the slowest", 60000, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HeldRun> all = held;
        all.push_back(heldRun(999, plan));
        all.back().timeMs = c.sourceTime;
        EXPECT_EQ(CopyJudgeOfUpload(plan, anyLevel())(all), c.answer);
    }
}

// A run shown altered the second time (the fill filled it in, or found it
// held other key changes) is judged again, not answered as it was.
TEST(CopyJudgeTest, ARunAlteredSinceItWasFirstShownIsJudgedAgain) {
    std::mt19937 rng(2);
    const std::vector<uint8_t> source = playerOf(200, rng, false);
    std::vector<HeldRun> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(heldRun(i, playerOf(200, rng, true)));
    HeldRun unfilled = runs[2];
    unfilled.changesKnown = false;
    unfilled.keyChanges.clear();
    const struct {
        const char* what;
        HeldRun first;
    } cases[] = {{"filled in since", unfilled}, {"other key changes since", runs[2]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CopyJudgeOfUpload judge(source, anyLevel());
        std::vector<HeldRun> shown = runs;
        shown[2] = c.first;
        EXPECT_EQ(judge(shown), -1);
        shown[2].changesKnown = true;
        shown[2].keyChanges = source;
        EXPECT_EQ(judge(shown), 2);
    }
}

// What the bound passes over is never a source: on a run of very many key
// changes against short held runs (and the reverse) the answers are the same
// with and without it.
TEST(CopyJudgeTest, TheBoundChangesNoAnswerWhateverTheRunsLengths) {
    std::mt19937 rng(3);
    for (int uploadChanges : {200, 1500}) {
        for (int heldChanges : {200, 1500}) {
            SCOPED_TRACE(std::to_string(uploadChanges) + " changes against held runs of " +
                         std::to_string(heldChanges));
            const std::vector<uint8_t> upload = playerOf(uploadChanges, rng, false);
            std::vector<HeldRun> held;
            for (int i = 0; i < 6; ++i) held.push_back(heldRun(i, playerOf(heldChanges, rng, true)));
            held.push_back(heldRun(6, playerOf(heldChanges, rng, false)));
            const long answer = CopyJudgeOfUpload(upload, anyLevel(), false)(held);
            EXPECT_EQ(CopyJudgeOfUpload(upload, anyLevel(), true)(held), answer);
            // The plan's own run, or its start, is the upload's source; no
            // player of it is.
            EXPECT_EQ(answer, 6);
        }
    }
}

// The same path is the same run: an upload along another player's held run's
// path is its copy whatever its key reading, unless that run is too short to
// be anyone's even copied exactly.
TEST(CopyJudgeTest, AnUploadAlongAHeldRunsPathIsItsCopyWhateverItsKeyReading) {
    const struct {
        const char* what;
        int changes;    // of the held run
        bool samePath;  // the upload's path is the held run's
        long answer;
    } cases[] = {
        {"the held run's path, its reading moved", 200, true, 1},
        {"another path, the same moved reading", 200, false, -1},
        {"the path of a run too short to be anyone's", 8, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(6);
        const std::vector<uint8_t> source = playerOf(c.changes, rng, false);
        const std::vector<uint8_t> upload = vwtest::movedOnEverySecondChange(source);
        KeyChanges held, moved;
        ASSERT_TRUE(KeyChanges::decode(source, held));
        ASSERT_TRUE(KeyChanges::decode(upload, moved));
        // Every second change a tick later keeps no more of the held run's
        // timing than a player at the floor would: what refuses the first
        // case is its path.
        EXPECT_LT(CopyOdds::judge(held, moved, anyLevel()).evidence, CopyOdds::needed(2))
            << "its reading alone is no copy";
        std::vector<HeldRun> all = {heldRun(0, playerOf(c.changes, rng, true)), heldRun(1, source)};
        all[1].samePath = c.samePath;
        for (bool bounded : {true, false})
            EXPECT_EQ(CopyJudgeOfUpload(upload, anyLevel(), bounded)(all), c.answer) << (bounded ? "bounded" : "unbounded");
    }
}

// What the bound works out of each held run, kept across uploads (once
// worked out, then found), changes no answer: every upload is answered as
// by a judge that keeps nothing.
TEST(CopyJudgeTest, HeldRunsKeptAcrossUploadsChangeNoAnswer) {
    std::mt19937 rng(7);
    const std::vector<uint8_t> plan = playerOf(200, rng, false);
    std::vector<HeldRun> held;
    for (int i = 0; i < 12; ++i) held.push_back(heldRun(i, playerOf(200, rng, true)));
    held.push_back(heldRun(12, plan));
    std::vector<std::vector<uint8_t>> uploads = {plan, playerOf(200, rng, true), held[3].keyChanges};
    PreparedHeldRuns kept;
    for (int round = 0; round < 2; ++round)
        for (size_t u = 0; u < uploads.size(); ++u) {
            SCOPED_TRACE("round " + std::to_string(round) + ", upload " + std::to_string(u));
            const long answer = CopyJudgeOfUpload(uploads[u], anyLevel(), true, nullptr)(held);
            EXPECT_EQ(CopyJudgeOfUpload(uploads[u], anyLevel(), true, &kept)(held), answer);
        }
    EXPECT_EQ(kept.count(), held.size());
}

// One judgement adds no more than its share of held runs to those kept, so
// that no one upload pays for keeping a whole level's; the next adds more.
TEST(CopyJudgeTest, AJudgementAddsAtMostItsShareOfHeldRunsToThoseKept) {
    std::mt19937 rng(8);
    const size_t count = CopyJudgeOfUpload::ADDED_AT_MOST + 40;
    std::vector<HeldRun> held;
    for (size_t i = 0; i < count; ++i) held.push_back(heldRun(static_cast<int>(i), playerOf(60, rng, true)));
    const std::vector<uint8_t> upload = playerOf(60, rng, true);
    PreparedHeldRuns kept;
    EXPECT_EQ(CopyJudgeOfUpload(upload, anyLevel(), true, &kept)(held), -1);
    EXPECT_EQ(kept.count(), static_cast<size_t>(CopyJudgeOfUpload::ADDED_AT_MOST));
    EXPECT_EQ(CopyJudgeOfUpload(upload, anyLevel(), true, &kept)(held), -1);
    EXPECT_EQ(kept.count(), count);
}

}  // namespace
