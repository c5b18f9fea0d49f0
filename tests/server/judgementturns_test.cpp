// An upload's copy judgement taken in parts: each part shows the judge every
// held run, those not yet due as stand-ins that keep their rank, so the
// judge's answer at the write is the one it gives when asked of them all at
// once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "copyjudge.h"
#include "judgementturns.h"
#include "long_run_changes.h"

using namespace vwtest;

namespace {

using Clock = JudgementTurns::Clock;

// The store's read of `held`: the runs named, counted in `reads`.
JudgementTurns::ReadRuns readOf(const std::vector<HeldRun>& held, int* reads = nullptr) {
    return [held, reads](const std::vector<MD5Hash>& named, std::vector<HeldRun>& out) {
        if (reads) ++*reads;
        out.clear();
        for (const MD5Hash& n : named)
            for (const HeldRun& h : held)
                if (h.replayHash == n) out.push_back(h);
        return true;
    };
}

// A judge that names nothing and notes how many real runs (not stand-ins)
// each part showed it.
CopyJudge countingReal(std::vector<size_t>& shownReal) {
    return [&shownReal](const std::vector<HeldRun>& runs) {
        size_t real = 0;
        for (const HeldRun& h : runs) real += h.changesKnown;
        shownReal.push_back(real);
        return -1L;
    };
}

std::vector<HeldRun> heldRuns(int n) {
    std::vector<HeldRun> held(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        HeldRun& h = held[static_cast<size_t>(i)];
        h.nameKey = "H" + std::to_string(i);
        const std::string id = "run " + std::to_string(i);
        h.replayHash.setPlainText(id.data(), static_cast<int>(id.size()));
        h.changesKnown = true;
        h.keyChanges = longRunChanges(static_cast<unsigned>(100 + i));
        h.takenOrder = i + 1;
        h.timeMs = 90000 - 10 * i;  // the later taken, the faster
    }
    return held;
}

// At a turn of no time, each part is one run, in the order taken; the judge
// sees every run each time, the others as nobody's source at their rank.
TEST(JudgementTurnsTest, EachPartShowsEveryRunAtItsRankAndJudgesTheNext) {
    const std::vector<HeldRun> held = heldRuns(4);
    auto shown = std::make_shared<std::vector<std::vector<HeldRun>>>();
    JudgementTurns parts(
        [shown](const std::vector<HeldRun>& runs) {
            shown->push_back(runs);
            return -1L;
        },
        held, readOf(held), Clock::duration::zero());
    for (size_t part = 0; part < held.size(); ++part)
        EXPECT_EQ(parts.judgeForATurn(Clock::now()), part + 1 == held.size()) << part;
    ASSERT_EQ(shown->size(), held.size());
    for (size_t part = 0; part < held.size(); ++part)
        for (size_t i = 0; i < held.size(); ++i) {
            const HeldRun& h = (*shown)[part][i];
            EXPECT_EQ(h.takenOrder, held[i].takenOrder);
            EXPECT_EQ(h.timeMs, held[i].timeMs);
            EXPECT_EQ(h.rank, std::vector<size_t>({4, 3, 2, 1})[i]) << "the later taken, the faster";
            if (i == part) {
                EXPECT_EQ(h.replayHash, held[i].replayHash);
                EXPECT_EQ(h.keyChanges, held[i].keyChanges);
            } else {
                EXPECT_NE(h.replayHash, held[i].replayHash);
                EXPECT_FALSE(h.changesKnown || h.samePath) << "a stand-in is somebody's source";
            }
        }
}

// A part whose run the judge names ends the judgement; with a clock that
// stands still a turn judges its parts, growing, to the end.
TEST(JudgementTurnsTest, ANamedSourceEndsItAndALongTurnJudgesAll) {
    const std::vector<HeldRun> held = heldRuns(5);
    int calls = 0;
    const MD5Hash source = held[1].replayHash;
    JudgementTurns named(
        [&](const std::vector<HeldRun>& runs) {
            ++calls;
            for (size_t i = 0; i < runs.size(); ++i)
                if (runs[i].replayHash == source) return static_cast<long>(i);
            return -1L;
        },
        held, readOf(held), Clock::duration::zero());
    EXPECT_FALSE(named.judgeForATurn(Clock::now()));
    EXPECT_TRUE(named.judgeForATurn(Clock::now()));
    EXPECT_EQ(calls, 2);

    const Clock::time_point still = Clock::now();
    std::vector<size_t> shownReal;
    JudgementTurns all(
        countingReal(shownReal),
        held, readOf(held), std::chrono::milliseconds(50), [still] { return still; });
    EXPECT_TRUE(all.judgeForATurn(still));
    EXPECT_EQ(shownReal, std::vector<size_t>({1, 2, 2})) << "parts of 1, 2 and the 2 left";
    EXPECT_TRUE(JudgementTurns(CopyJudge(), held, readOf(held), Clock::duration::zero()).judgeForATurn(Clock::now()));
}

// A run no longer held when its part comes stays a stand-in.
TEST(JudgementTurnsTest, ARunGoneStaysAStandIn) {
    const std::vector<HeldRun> held = heldRuns(3);
    std::vector<HeldRun> left = held;
    left.erase(left.begin() + 1);
    std::vector<size_t> shownReal;
    int reads = 0;
    JudgementTurns parts(
        countingReal(shownReal),
        held, readOf(left, &reads), Clock::duration::zero());
    while (!parts.judgeForATurn(Clock::now())) {
    }
    EXPECT_EQ(shownReal, std::vector<size_t>({1, 0, 1}));
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(parts.unread());
}

// A part that cannot be read (the store failing for a moment) is read again
// in the next turn, and the judgement goes on in parts: it is never left to
// the write to judge the rest in one go, uncharged to any turn. A part that
// cannot be read in READ_TRIES turns in a row ends the judgement unread (the
// upload is answered as any store failure is); one read between failures
// starts the count again. A turn of all the time in the world: each turn
// ends at its failed read.
TEST(JudgementTurnsTest, APartThatCannotBeReadIsReadAgainInTheNextTurn) {
    // Written out, not read from JudgementTurns::READ_TRIES: a change of
    // the tries must fail this test, not move it along.
    const int tries = 3;
    const struct {
        const char* what;
        std::vector<bool> fails;  // each read in turn, those past the list read
        int turns;                // until judgeForATurn says done
        std::vector<size_t> shownReal;
        bool unread;
    } cases[] = {
        {"the first part fails once", {true}, 2, {1, 2, 2}, false},
        {"a later part fails once", {false, true}, 2, {1, 2, 2}, false},
        {"fails on every try but the last", std::vector<bool>(tries - 1, true), tries, {1, 2, 2}, false},
        {"fails on every try", std::vector<bool>(tries, true), tries, {}, true},
        {"a read between failures",
         [&] {
             std::vector<bool> f(tries - 1, true);
             f.push_back(false);
             f.insert(f.end(), tries - 1, true);
             return f;
         }(),
         2 * tries - 1, {1, 2, 2}, false},
    };
    const std::vector<HeldRun> held = heldRuns(5);
    const Clock::time_point still = Clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> shownReal;
        size_t reads = 0;
        const JudgementTurns::ReadRuns read = readOf(held);
        JudgementTurns parts(
            countingReal(shownReal), held,
            [&](const std::vector<MD5Hash>& named, std::vector<HeldRun>& out) {
                const bool fails = reads < c.fails.size() && c.fails[reads];
                ++reads;
                return !fails && read(named, out);
            },
            std::chrono::hours(1), [still] { return still; });
        int turns = 1;
        while (!parts.judgeForATurn(still) && turns <= 2 * tries) ++turns;
        EXPECT_EQ(turns, c.turns);
        EXPECT_EQ(shownReal, c.shownReal) << "parts of 1, 2 and the 2 left, none judged unread";
        EXPECT_EQ(parts.unread(), c.unread);
    }
}

// The copy rule judged in parts answers the write as when asked once: a copy
// of a held run is named, whatever part its run was in; an upload of its own
// is not. So it does when the write shows it the runs by their places alone
// (none altered since), with those taken since whole; a judge that was never
// shown them whole asks for them whole.
TEST(JudgementTurnsTest, TheCopyRuleJudgedInPartsAnswersAsWhole) {
    const std::vector<HeldRun> held = heldRuns(6);
    for (size_t copied : {size_t(0), size_t(3), size_t(5)}) {
        const std::vector<uint8_t> upload = held[copied].keyChanges;
        const CopyJudge whole(CopyJudgeOfUpload(upload, LevelRates::everyLevel()));
        JudgementTurns parts(CopyJudgeOfUpload(upload, LevelRates::everyLevel()), held, readOf(held),
                             Clock::duration::zero());
        int turns = 1;
        while (!parts.judgeForATurn(Clock::now())) ++turns;
        EXPECT_EQ(turns, static_cast<int>(copied) + 1) << "judged on past the run it names";
        EXPECT_EQ(parts.judge()(held), static_cast<long>(copied));
        EXPECT_EQ(parts.judge()(parts.byPlace()), static_cast<long>(copied)) << "by their places";
        EXPECT_EQ(whole(held), static_cast<long>(copied));
    }
    const std::vector<uint8_t> own = longRunChanges(7);
    JudgementTurns parts(CopyJudgeOfUpload(own, LevelRates::everyLevel()), held, readOf(held),
                         Clock::duration::zero());
    while (!parts.judgeForATurn(Clock::now())) {
    }
    EXPECT_EQ(parts.judge()(held), -1);
    std::vector<HeldRun> placed = parts.byPlace();
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(placed[i].placeOnly && placed[i].keyChanges.empty() && placed[i].nameKey.empty());
        EXPECT_EQ(placed[i].replayHash, held[i].replayHash);
        EXPECT_EQ(placed[i].takenOrder, held[i].takenOrder);
        EXPECT_EQ(placed[i].timeMs, held[i].timeMs);
    }
    EXPECT_EQ(parts.judge()(placed), -1);
    EXPECT_EQ(CopyJudge(CopyJudgeOfUpload(own, LevelRates::everyLevel()))(placed), COPY_JUDGE_WANTS_WHOLE_RUNS);
    // A copy taken since the places were read, shown whole after them.
    HeldRun since = heldRuns(7).back();
    since.keyChanges = own;
    placed.push_back(since);
    EXPECT_EQ(parts.judge()(placed), 6);
}

}  // namespace
