// The background fill on a real store, with a stand-in verifier: which runs it
// plays, how often, and what it keeps; and how it rides out passing errors.
#include "fingerprintbackfill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "backgroundfill.h"
#include "failing_store.h"
#include "long_run_changes.h"
#include "playerrefusals.h"
#include "numbered_hash.h"
#include "testdatabase.h"

namespace {

using vwtest::StoreKind;

MD5Hash idOf(int n, unsigned char kind) { return vwtest::numberedHash(n, kind); }

using vwtest::longRunChanges;

class BackfillTest : public vwtest::StoreKindTest {
protected:
    void SetUp() override {
        StoreKindTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"ANN", "BOB", "CY"}) {
            StoredAccount a;
            a.nameKey = name;
            a.playerGUID = idOf(name[0], 0xa0);
            a.passwordHash = "-";
            ASSERT_EQ(store.accounts().createAccount(a, "", 1), StoreStatus::Ok);
        }
    }
    // What the stand-in verifier makes of run `n`: its level and key changes,
    // and how many times its check fails before it passes.
    struct Run {
        int level = 0;
        std::vector<uint8_t> changes;
        int failures = 0;
        int timeMs = 1000;
    };
    // Upload `n` of `name`'s, on the level of stored run `level`, held off
    // the list (that level's stored run is not filled in yet).
    void holdUpload(int n, const char* name, int level, int timeMs, const std::vector<uint8_t>& changes) {
        runs[n] = {level, changes, 0, timeMs};
        VerifiedReplay r = play(n, name, timeMs);
        bool held = false;
        ASSERT_EQ(store.runs().holdWhileLevelUnfilled(r, 100 + n, held), StoreStatus::Ok);
        ASSERT_TRUE(held);
    }
    VerifiedReplay play(int n, const char* name, int timeMs) {
        VerifiedReplay r;
        r.replayHash = idOf(n, 0x5a);
        r.levelHash = idOf(runs[n].level ? runs[n].level : n, 0x1e);
        r.nameKey = name;
        r.timeMs = timeMs;
        r.keyChanges = runs[n].changes;
        r.bytes = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        return r;
    }
    // The stand-in verifier: each run as `runs` says (a run it does not
    // name: a level of its own and no key changes).
    VerifyResult verifyRun(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> guard(lock);
        const int n = runOf(bytes);
        Run& run = runs[n];
        VerifyResult v;
        if (run.failures > 0) {
            --run.failures;
            v.outcome = VerifyOutcome::Failed;
            v.reason = "stand-in: out of memory";
            return v;
        }
        v.outcome = VerifyOutcome::Verified;
        v.replayHash = idOf(n, 0x5a);
        v.levelHash = idOf(run.level ? run.level : n, 0x1e);
        v.timeMs = run.timeMs;
        v.pathDigest = idOf(n, 0xd1);
        v.fingerprints = {static_cast<uint64_t>(n)};
        v.keyChanges = run.changes;
        return v;
    }
    FingerprintBackfill::Verifier standIn() {
        return [this](const std::vector<uint8_t>& b) { return verifyRun(b); };
    }
    std::vector<MD5Hash> listed(int level) {
        std::vector<StoredScore> s;
        EXPECT_EQ(store.runs().bestScores(idOf(level, 0x1e), 10, s), StoreStatus::Ok);
        std::vector<MD5Hash> out;
        for (const StoredScore& x : s) out.push_back(x.replayHash);
        return out;
    }
    int heldNow() {
        std::vector<UnprintedRun> ready;
        EXPECT_EQ(store.runs().heldUploadsReady(100, {}, ready), StoreStatus::Ok);
        return static_cast<int>(ready.size());
    }
    std::mutex lock;
    std::map<int, Run> runs;
    const FingerprintBackfill::Clock clock = [] { return int64_t{5000}; };
    // Run `n`, stored before fingerprints were kept (second `n`, so the runs
    // are filled in by their number): `name`'s best of level `level` (0: a
    // level of its own), its bytes naming it.
    void storeOld(int n, const char* name = "ANN", int level = 0, int timeMs = 1000) {
        if (!runs.count(n)) runs[n] = Run();
        runs[n].level = level;
        runs[n].timeMs = timeMs;
        VerifiedReplay r;
        r.replayHash = idOf(n, 0x5a);
        r.levelHash = idOf(level ? level : n, 0x1e);
        r.nameKey = name;
        r.timeMs = timeMs;
        r.bytes = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        bool best = false;
        ASSERT_EQ(store.runs().addVerifiedReplay(r, n, best), StoreStatus::Ok);
        ASSERT_TRUE(best);
    }
    static int runOf(const std::vector<uint8_t>& b) { return b.size() == 2 ? b[0] | b[1] << 8 : -1; }
    // The server's fill on `on` (a store failing as the test says), with
    // the stand-in verifier on a pool of one thread, until it ends.
    FingerprintBackfill::Outcome fillInBackground(vwtest::FailingStore& on, FillPauses pauses) {
        VerifyPool pool(1, standIn());
        FingerprintBackfill fill(
            on, on, [&](const std::vector<uint8_t>& b) { return pool.verify(b); }, clock, [](const std::string&) {});
        BackgroundFill filling(pool, fill, nullptr, pauses);
        filling.start();
        return filling.wait();
    }
    // Ann's stored run 1, and Bob's upload 2 held behind it on its level,
    // whose check never succeeds.
    void holdUncheckable(int changesSeed) {
        ASSERT_NO_FATAL_FAILURE(storeOld(1));
        ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, longRunChanges(changesSeed)));
        runs[2].failures = 1000000;
    }
    int unfilled() {
        std::vector<UnprintedRun> runs;
        EXPECT_EQ(store.runs().runsWithoutFingerprints(1000, runs), StoreStatus::Ok);
        return static_cast<int>(runs.size());
    }
};

// Runs the verifier cannot play (it fails) are tried once each in a pass and
// passed over, saying so; more of them than a batch holds keep no run behind
// them from being filled in. A run played a second time in a pass stops the
// fill, so that a fill that retries for ever ends the test as a failure.
TEST_P(BackfillTest, ARunThatCannotBeVerifiedIsTriedOnceAndPassedOverSayingSo) {
    const int failing = FingerprintBackfill::BATCH + 2, good = 4;
    for (int n = 1; n <= failing + good; ++n) ASSERT_NO_FATAL_FAILURE(storeOld(n));
    std::atomic<bool> stop{false};
    std::map<int, int> plays;
    std::vector<std::string> lines;
    FingerprintBackfill fill(
        store.runs(), store.throttles(),
        [&](const std::vector<uint8_t>& bytes) {
            const int n = runOf(bytes);
            if (++plays[n] > 1) stop = true;
            VerifyResult v;
            v.outcome = n <= failing ? VerifyOutcome::Failed : VerifyOutcome::Verified;
            v.reason = "stand-in";
            v.pathDigest = idOf(n, 0xd1);
            v.fingerprints = {static_cast<uint64_t>(n)};
            return v;
        },
        clock, [&](const std::string& line) { lines.push_back(line); });
    const FingerprintBackfill::Outcome o = fill.run(stop);
    EXPECT_FALSE(o.stopped) << "a run was played twice";
    EXPECT_EQ(o.storeFailures, 0);
    EXPECT_EQ(o.failed, failing);
    EXPECT_EQ(o.filled, good);
    ASSERT_EQ(plays.size(), static_cast<size_t>(failing + good));
    for (const auto& p : plays) EXPECT_EQ(p.second, 1) << "run " << p.first;
    EXPECT_EQ(unfilled(), 0) << "the runs passed over are not returned again in this pass";
    size_t said = 0;
    for (const std::string& l : lines)
        if (l.find("verification failed") != std::string::npos) ++said;
    EXPECT_EQ(said, static_cast<size_t>(failing)) << "one line for each run passed over";

    // The next pass tries each of them once more, and only them.
    plays.clear();
    const FingerprintBackfill::Outcome again = fill.run(stop);
    EXPECT_FALSE(again.stopped) << "a run was played twice";
    EXPECT_EQ(again.failed, failing);
    EXPECT_EQ(again.filled, 0);
    EXPECT_EQ(plays.size(), static_cast<size_t>(failing));
}

// A held upload whose check could not run (the verifier ran out of memory)
// is kept held and checked again, never forgotten; the uploads held behind it
// on its level wait for it, so a faster copy of it taken later is refused as
// the copy it is, and the original is listed.
TEST_P(BackfillTest, AHeldUploadWhoseCheckFailsIsCheckedAgainBeforeTheUploadsBehindIt) {
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    const std::vector<uint8_t> bobs = longRunChanges(7);
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, bobs));
    ASSERT_NO_FATAL_FAILURE(holdUpload(3, "CY", 1, 800, bobs));
    runs[2].failures = 1;
    std::atomic<bool> stop{false};
    std::vector<std::string> lines;
    FingerprintBackfill fill(store.runs(), store.throttles(), standIn(), clock,
                             [&](const std::string& l) { lines.push_back(l); });
    // The command's passes: one may end at the failure, the next goes on.
    for (int pass = 0; pass < 3 && (pass == 0 || heldNow() > 0); ++pass) EXPECT_FALSE(fill.run(stop).stopped);
    EXPECT_EQ(heldNow(), 0);
    EXPECT_EQ(listed(1), (std::vector<MD5Hash>{idOf(2, 0x5a), idOf(1, 0x5a)})) << "Bob's, then Ann's; not Cy's copy";
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a), idOf(3, 0x5a)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, true})) << "neither is asked for again";
}

// A held upload whose check never succeeds (the verifier fails on it every
// time) holds back no other level: the runs and held uploads of the others
// are filled in and judged, while the upload held behind it on its own level
// waits for it. Once its check has failed ten times over ten minutes it is
// refused as not verifiable, saying so, and the upload behind it is judged.
// The test is the pauser: each pause moves the fill's clock on a minute.
TEST_P(BackfillTest, AHeldUploadThatCanNeverBeCheckedHoldsBackOnlyItsLevelAndIsRefusedInTheEnd) {
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    ASSERT_NO_FATAL_FAILURE(storeOld(3));
    ASSERT_NO_FATAL_FAILURE(storeOld(5));
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, longRunChanges(31)));
    ASSERT_NO_FATAL_FAILURE(holdUpload(4, "CY", 3, 900, longRunChanges(32)));
    ASSERT_NO_FATAL_FAILURE(holdUpload(6, "CY", 1, 800, longRunChanges(33)));
    runs[2].failures = 1000000;
    int64_t seconds = 5000;
    std::vector<std::string> lines;
    FingerprintBackfill fill(
        store.runs(), store.throttles(), standIn(), [&] { return seconds; },
        [&](const std::string& l) { lines.push_back(l); });
    int steps = 0;
    FingerprintBackfill::Step s = FingerprintBackfill::Step::Went;
    // Up to the first pause: everything but Bob's level is done.
    while (steps++ < 100 && (s = fill.step()) != FingerprintBackfill::Step::Paused &&
           s != FingerprintBackfill::Step::Ended) {
    }
    EXPECT_EQ(unfilled(), 0) << "the stored runs of every level filled in";
    EXPECT_EQ(listed(3), (std::vector<MD5Hash>{idOf(4, 0x5a), idOf(3, 0x5a)})) << "Cy's upload on another level";
    EXPECT_EQ(listed(1), std::vector<MD5Hash>{idOf(1, 0x5a)}) << "the uploads behind Bob's wait for it";
    EXPECT_EQ(heldNow(), 2);
    while (steps++ < 400 && s != FingerprintBackfill::Step::Ended)
        if ((s = fill.step()) == FingerprintBackfill::Step::Paused) seconds += 60;
    ASSERT_EQ(s, FingerprintBackfill::Step::Ended);
    EXPECT_GE(seconds - 5000, 600) << "refused only after ten minutes";
    EXPECT_GE(1000000 - runs[2].failures, 10) << "and ten checks";
    EXPECT_EQ(heldNow(), 0);
    EXPECT_EQ(listed(1), (std::vector<MD5Hash>{idOf(6, 0x5a), idOf(1, 0x5a)})) << "Cy's upload behind it judged";
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a)}, held), StoreStatus::Ok);
    EXPECT_TRUE(held[0]) << "kept as refused, not asked for again at once";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("held replay " + idOf(2, 0x5a).getString() + " of BOB refused") !=
                                           std::string::npos &&
                                       l.find("not verifiable") != std::string::npos;
                            }),
              1);
}

// A store failure is not a failed check: Bob's held upload verifies every
// time, but its write fails for twelve minutes (more than the ten minutes and
// ten checks after which one never checked is refused). It waits for its
// write, the fill pausing as on any store failure, and is listed once the
// store writes again; Cy's faster copy of it, held behind it, is refused.
// The test is the pauser: each pause moves the fill's clock on a minute.
TEST_P(BackfillTest, AHeldUploadWhoseWriteFailsWaitsForItAndIsNeverRefusedForIt) {
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    const std::vector<uint8_t> bobs = longRunChanges(51);
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, bobs));
    ASSERT_NO_FATAL_FAILURE(holdUpload(3, "CY", 1, 800, bobs));
    int64_t seconds = 5000;
    const int64_t writesAgain = seconds + 12 * 60;
    vwtest::FailingStore failing(store);
    failing.beforeCall = [&](const std::string&) {
        if (seconds < writesAgain)
            failing.failing.insert("releaseHeldUpload");
        else
            failing.failing.clear();
    };
    std::vector<std::string> lines;
    FingerprintBackfill fill(
        failing, failing, standIn(), [&] { return seconds; }, [&](const std::string& l) { lines.push_back(l); });
    FingerprintBackfill::Step s = FingerprintBackfill::Step::Went;
    for (int steps = 0; steps < 400 && s != FingerprintBackfill::Step::Ended; ++steps)
        if ((s = fill.step()) == FingerprintBackfill::Step::Paused) seconds += 60;
    ASSERT_EQ(s, FingerprintBackfill::Step::Ended);
    EXPECT_GE(failing.calls()["releaseHeldUpload"], 12) << "a write tried after each pause";
    EXPECT_EQ(fill.outcome().unverifiable, 0);
    EXPECT_EQ(fill.outcome().judged, 2);
    EXPECT_EQ(heldNow(), 0);
    EXPECT_EQ(listed(1), (std::vector<MD5Hash>{idOf(2, 0x5a), idOf(1, 0x5a)})) << "Bob's, then Ann's; not Cy's copy";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("not verifiable") != std::string::npos; }),
              0);
}

// A held upload whose check keeps failing on one instance is judged by
// another (it no longer verifies there: forgotten, to be offered again).
// Once this instance's list of held uploads no longer holds it, its failed
// checks are forgotten too: when its player's client offers it again and it
// is held again, one failed check does not refuse it as never checkable.
TEST_P(BackfillTest, AHeldUploadAnotherInstanceJudgedLeavesNoCountOfFailedChecksBehind) {
    std::string error;
    std::unique_ptr<ScoreStore> other = db.open(error);
    ASSERT_TRUE(other) << error;
    ASSERT_NO_FATAL_FAILURE(holdUncheckable(41));
    int64_t seconds = 5000;
    FingerprintBackfill fill(
        store.runs(), store.throttles(), standIn(), [&] { return seconds; }, [](const std::string&) {});
    // Nine failed checks, over more than ten minutes: one short of refusal.
    for (int steps = 0; steps < 200 && fill.outcome().retried < FingerprintBackfill::UNCHECKED_ATTEMPTS - 1; ++steps)
        if (fill.step() == FingerprintBackfill::Step::Paused) seconds += 100;
    ASSERT_EQ(fill.outcome().retried, FingerprintBackfill::UNCHECKED_ATTEMPTS - 1);
    ASSERT_GE(seconds - 5000, FingerprintBackfill::UNCHECKED_SECONDS);
    // The other instance plays it to no win and forgets it.
    FingerprintBackfill otherFill(
        other->runs(), other->throttles(), [](const std::vector<uint8_t>&) { return VerifyResult(); }, clock,
        [](const std::string&) {});
    std::atomic<bool> stop{false};
    EXPECT_EQ(otherFill.run(stop).dropped, 1);
    for (int steps = 0; steps < 20 && fill.step() != FingerprintBackfill::Step::Ended; ++steps) seconds += 100;
    // Offered again, and held again behind a run of its level to fill in;
    // its first check there fails once.
    ASSERT_NO_FATAL_FAILURE(storeOld(3, "CY", 1, 950));
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, longRunChanges(41)));
    runs[2].failures = 1;
    for (int pass = 0; pass < 4 && (pass == 0 || heldNow() > 0); ++pass) {
        fill.run(stop);
        seconds += 100;
    }
    EXPECT_EQ(fill.outcome().unverifiable, 0);
    EXPECT_EQ(heldNow(), 0);
    EXPECT_EQ(listed(1), (std::vector<MD5Hash>{idOf(2, 0x5a), idOf(3, 0x5a), idOf(1, 0x5a)}));
}

// A held upload whose check keeps failing is left out of the lists of those
// ready while its level has a stored run to play again (another instance's
// start put back the run this one passed over): it is still held, so its
// failed checks still count, and it is refused at its tenth over ten minutes,
// not ten more checks later.
TEST_P(BackfillTest, AHeldUploadLeftOutWhileItsLevelHasARunToPlayAgainKeepsItsFailedChecks) {
    std::string error;
    std::unique_ptr<ScoreStore> other = db.open(error);
    ASSERT_TRUE(other) << error;
    ASSERT_NO_FATAL_FAILURE(holdUncheckable(42));
    runs[1].failures = 1;  // passed over, the upload behind it judged
    int64_t seconds = 5000;
    FingerprintBackfill fill(
        store.runs(), store.throttles(), standIn(), [&] { return seconds; }, [](const std::string&) {});
    // Nine failed checks over more than ten minutes, then the pause after.
    const int nine = 9;  // one short of docs/copy-rule.md's ten
    FingerprintBackfill::Step s = FingerprintBackfill::Step::Went;
    for (int steps = 0; steps < 200 && !(fill.outcome().retried == nine && s == FingerprintBackfill::Step::Paused);
         ++steps)
        if ((s = fill.step()) == FingerprintBackfill::Step::Paused) seconds += 100;
    ASSERT_EQ(fill.outcome().failed, 1) << "Ann's run passed over";
    ASSERT_EQ(fill.outcome().retried, nine);
    ASSERT_GE(seconds - 5000, 600);
    ASSERT_EQ(other->runs().retryPassedOverRuns(), StoreStatus::Ok) << "another instance starts";
    for (int steps = 0; steps < 20 && fill.outcome().retried + fill.outcome().unverifiable == nine; ++steps)
        if (fill.step() == FingerprintBackfill::Step::Paused) seconds += 100;
    EXPECT_EQ(fill.outcome().filled, 1) << "Ann's run played again";
    EXPECT_EQ(fill.outcome().unverifiable, 1);
    EXPECT_EQ(1000000 - runs[2].failures, nine + 1) << "checks in all";
    EXPECT_EQ(heldNow(), 0);
}

// A copy the fill refuses counts among its player's refusals of the day, as
// one refused when it was taken does.
TEST_P(BackfillTest, ACopyTheFillRefusesCountsAmongItsPlayersRefusals) {
    runs[1].changes = longRunChanges(9);
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "CY", 1, 800, runs[1].changes));
    std::atomic<bool> stop{false};
    FingerprintBackfill fill(store.runs(), store.throttles(), standIn(), clock, [](const std::string&) {});
    const FingerprintBackfill::Outcome o = fill.run(stop);
    EXPECT_EQ(o.judged, 1);
    EXPECT_EQ(listed(1), std::vector<MD5Hash>{idOf(1, 0x5a)}) << "Cy's copy refused";
    int64_t refused = -1;
    ASSERT_EQ(PlayerRefusals(store.throttles()).today("CY", clock(), refused), StoreStatus::Ok);
    EXPECT_EQ(refused, 1);
}

// A held upload the fill refuses as a copy takes the refusal's second, as a
// stored run it refuses does: listed for the operator among the copies
// refused since the fill refused it, not since it was uploaded, and kept a
// week from the refusal.
TEST_P(BackfillTest, AHeldUploadRefusedAsACopyTakesTheRefusalsSecond) {
    runs[1].changes = longRunChanges(10);
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "CY", 1, 800, runs[1].changes));
    const int64_t uploaded = 102;
    std::atomic<bool> stop{false};
    FingerprintBackfill fill(store.runs(), store.throttles(), standIn(), clock, [](const std::string&) {});
    ASSERT_EQ(fill.run(stop).refused, 1);
    std::vector<RefusedCopy> copies;
    ASSERT_EQ(store.runs().refusedCopies(clock() - 1, nullptr, 10, copies), StoreStatus::Ok);
    ASSERT_EQ(copies.size(), 1u) << "--refused-copies from the second before the fill misses it";
    EXPECT_EQ(copies[0].replayHash, idOf(2, 0x5a));
    EXPECT_EQ(copies[0].at, clock());
    // A write past a week after the upload, one just short of a week after
    // the refusal, then one past it: each removes the rows expired by then.
    const int64_t week = 7 * 24 * 3600;  // docs/storage.md's week, not RunStore's constant
    const struct {
        int64_t at;
        bool held;
        const char* what;
    } writes[] = {{uploaded + week + 1, true, "kept a week from the refusal"},
                  {clock() + week - 1, true, "kept the whole week"},
                  {clock() + week + 1, false, "then removed"}};
    std::vector<bool> held;
    int refused = 9;
    for (const auto& w : writes) {
        ASSERT_EQ(store.runs().addRefusedReplay(idOf(refused++, 0x5a), "CY", "time mismatch", w.at, "127.0.0.1"),
                  StoreStatus::Ok);
        ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a)}, held), StoreStatus::Ok);
        EXPECT_EQ(held[0], w.held) << w.what;
    }
}

// A held upload the fill releases that does not beat its player's best is
// kept as its identity for a day from its release, as any such upload is from
// its upload: one held over a day is not asked for and played again at once.
TEST_P(BackfillTest, AHeldUploadReleasedAsNotABestIsKeptADayFromItsRelease) {
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    ASSERT_NO_FATAL_FAILURE(storeOld(3, "BOB", 1, 800));
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, longRunChanges(13)));
    const int64_t uploaded = 102, day = 24 * 3600;  // docs/storage.md's day, not RunStore's constant
    const int64_t released = uploaded + day + 100;
    std::atomic<bool> stop{false};
    FingerprintBackfill fill(
        store.runs(), store.throttles(), standIn(), [&] { return released; }, [](const std::string&) {});
    ASSERT_EQ(fill.run(stop).judged, 1);
    ASSERT_EQ(listed(1), (std::vector<MD5Hash>{idOf(3, 0x5a), idOf(1, 0x5a)})) << "not Bob's best";
    // A write past the upload's day, one just short of the release's day,
    // then one past it: each removes the rows expired by then.
    const struct {
        int64_t at;
        bool held;
        const char* what;
    } writes[] = {{released + 1, true, "kept a day from its release"},
                  {released + day - 1, true, "kept the whole day"},
                  {released + day + 1, false, "then removed"}};
    std::vector<bool> held;
    int refused = 9;
    for (const auto& w : writes) {
        ASSERT_EQ(store.runs().addRefusedReplay(idOf(refused++, 0x5a), "CY", "time mismatch", w.at, "127.0.0.1"),
                  StoreStatus::Ok);
        ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a)}, held), StoreStatus::Ok);
        EXPECT_EQ(held[0], w.held) << w.what;
    }
}

// Every store call the background fill makes fails once, the first time:
// each pauses the fill, which then goes on where it was, until every run is
// filled in and every upload held is judged.
TEST_P(BackfillTest, StoreErrorsPauseTheBackgroundFillWhichThenGoesOn) {
    for (int n = 1; n <= 3; ++n) ASSERT_NO_FATAL_FAILURE(storeOld(n));
    ASSERT_NO_FATAL_FAILURE(holdUpload(4, "BOB", 1, 900, longRunChanges(3)));
    vwtest::FailingStore failing(store);
    std::set<std::string> failedOnce;
    failing.beforeCall = [&](const std::string& call) {
        if (failedOnce.insert(call).second)
            failing.failing.insert(call);
        else
            failing.failing.erase(call);
    };
    const FingerprintBackfill::Outcome o =
        fillInBackground(failing, {std::chrono::milliseconds(1), std::chrono::milliseconds(4)});
    EXPECT_FALSE(o.stopped);
    EXPECT_GE(failedOnce.size(), 4u) << "the calls that failed";
    EXPECT_EQ(o.filled, 3);
    EXPECT_EQ(o.judged, 1);
    EXPECT_EQ(unfilled(), 0);
    EXPECT_EQ(heldNow(), 0);
    EXPECT_EQ(listed(1), (std::vector<MD5Hash>{idOf(4, 0x5a), idOf(1, 0x5a)}));
}

// Runs an older release listed are judged again as the fill plays them, in
// the order they were taken, each against the runs of its level taken before
// it: a copy is refused then (off the list, never served, no win of its
// player's, one more of its refusals of the day), the run it copies kept.
TEST_P(BackfillTest, TheFillJudgesStoredRunsAgainAndRefusesACopyAnOlderReleaseListed) {
    runs[1].changes = runs[2].changes = longRunChanges(11);
    runs[3].changes = longRunChanges(12);
    ASSERT_NO_FATAL_FAILURE(storeOld(1, "ANN", 1, 1000));
    ASSERT_NO_FATAL_FAILURE(storeOld(2, "BOB", 1, 900));  // Ann's run, faster: listed first
    ASSERT_NO_FATAL_FAILURE(storeOld(3, "CY", 1, 950));   // a run of Cy's own
    ASSERT_EQ(listed(1), (std::vector<MD5Hash>{idOf(2, 0x5a), idOf(3, 0x5a), idOf(1, 0x5a)}));
    std::atomic<bool> stop{false};
    std::vector<std::string> lines;
    FingerprintBackfill fill(store.runs(), store.throttles(), standIn(), clock,
                             [&](const std::string& l) { lines.push_back(l); });
    const FingerprintBackfill::Outcome o = fill.run(stop);
    EXPECT_EQ(o.filled, 2);
    EXPECT_EQ(o.refused, 1);
    EXPECT_EQ(unfilled(), 0);
    EXPECT_EQ(listed(1), (std::vector<MD5Hash>{idOf(3, 0x5a), idOf(1, 0x5a)}));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.runs().replayBytes(idOf(2, 0x5a), bytes), StoreStatus::NotFound) << "never served";
    std::vector<MD5Hash> won;
    ASSERT_EQ(store.runs().levelsWon("BOB", won), StoreStatus::Ok);
    EXPECT_TRUE(won.empty()) << "counted for no unlocking";
    int64_t refused = -1;
    ASSERT_EQ(PlayerRefusals(store.throttles()).today("BOB", clock(), refused), StoreStatus::Ok);
    EXPECT_EQ(refused, 1);
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a)}, held), StoreStatus::Ok);
    EXPECT_TRUE(held[0]) << "never asked for again";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("of BOB refused: a copy of a run another player holds (ANN, replay " +
                                              idOf(1, 0x5a).getString() + ")") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(fill.run(stop).filled, 0) << "done once";
    // Listed for the operator among the copies refused since the fill
    // refused it, not since it was uploaded, long before.
    std::vector<RefusedCopy> copies;
    ASSERT_EQ(store.runs().refusedCopies(clock() - 1, nullptr, 10, copies), StoreStatus::Ok);
    ASSERT_EQ(copies.size(), 1u) << "--refused-copies from the second before the fill misses it";
    EXPECT_EQ(copies[0].replayHash, idOf(2, 0x5a));
    EXPECT_EQ(copies[0].at, clock());
    // Kept a week, as a copy refused at its upload is, then removed by a
    // write that adds such a row, as those are.
    const int64_t week = 7 * 24 * 3600;  // docs/storage.md's week, not RunStore's constant
    ASSERT_EQ(store.runs().addRefusedReplay(idOf(8, 0x5a), "CY", "time mismatch", clock() + week - 1, "127.0.0.1"),
              StoreStatus::Ok);
    ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a), idOf(1, 0x5a)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, true})) << "the copy kept the whole week";
    ASSERT_EQ(store.runs().addRefusedReplay(idOf(9, 0x5a), "CY", "time mismatch", clock() + week + 1, "127.0.0.1"),
              StoreStatus::Ok);
    ASSERT_EQ(store.runs().replaysHeld({idOf(2, 0x5a), idOf(1, 0x5a)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{false, true})) << "the copy gone a week later, the run it copies kept";
}

// A stop while the fill pauses after an error ends it at once; in the pause
// it calls the store no more.
TEST_P(BackfillTest, AStopWhileTheFillPausesEndsItAtOnce) {
    ASSERT_NO_FATAL_FAILURE(storeOld(1));
    vwtest::FailingStore failing(store);
    failing.failing = {"retryPassedOverRuns", "runsWithoutFingerprints", "heldUploadsReady"};
    std::promise<void> failed;
    std::atomic<bool> said{false};
    failing.beforeCall = [&](const std::string&) {
        if (!said.exchange(true)) failed.set_value();
    };
    VerifyPool pool(1, standIn());
    FingerprintBackfill fill(
        failing, failing, [&](const std::vector<uint8_t>& b) { return pool.verify(b); }, clock,
        [](const std::string&) {});
    BackgroundFill filling(pool, fill, nullptr, {std::chrono::minutes(10), std::chrono::minutes(10)});
    filling.start();
    failed.get_future().wait();
    std::future<FingerprintBackfill::Outcome> stopped =
        std::async(std::launch::async, [&] { return filling.stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the stop waited for the pause";
    EXPECT_TRUE(stopped.get().stopped);
    EXPECT_EQ(failing.callCount(), 1) << "the store called again within the pause";
    EXPECT_EQ(unfilled(), 1);
}

// Two instances fill at once (two stores on one database, their fills
// stepped in turn): a run is judged only once every run its level took
// before it is read again, whichever instance reads it. Bob's run is a
// faster copy of Ann's, taken after it; one instance cannot play Ann's run
// (passed over for its pass) and goes on to Bob's, whether the other then
// fills Ann's in later, or has just put it back for its own pass and plays
// it meanwhile. Either way Bob's is refused once Ann's is read again.
TEST_P(BackfillTest, TwoInstancesJudgeARunOnlyOnceEveryEarlierRunOfItsLevelIsReadAgain) {
    std::string error;
    std::unique_ptr<ScoreStore> other = db.open(error);
    ASSERT_TRUE(other) << error;
    enum When { AfterItsPass, WhileTheOtherPlaysIt };
    for (When when : {AfterItsPass, WhileTheOtherPlaysIt}) {
        SCOPED_TRACE(when == AfterItsPass ? "the other fills it in after the pass" : "the other plays it meanwhile");
        const int ann = when == AfterItsPass ? 1 : 11, bob = ann + 1;
        runs[ann].changes = runs[bob].changes = longRunChanges(20 + ann);
        ASSERT_NO_FATAL_FAILURE(storeOld(ann, "ANN", ann, 1000));
        ASSERT_NO_FATAL_FAILURE(storeOld(bob, "BOB", ann, 900));
        runs[ann].failures = 1;
        std::atomic<bool> stop{false};
        FingerprintBackfill second(other->runs(), other->throttles(), standIn(), clock,
                                   [](const std::string&) {});
        ASSERT_EQ(second.step(), FingerprintBackfill::Step::Went);
        ASSERT_EQ(second.outcome().failed, 1) << "Ann's run passed over";
        bool steppedMeanwhile = false;
        FingerprintBackfill first(
            store.runs(), store.throttles(),
            [&](const std::vector<uint8_t>& b) {
                if (when == WhileTheOtherPlaysIt && runOf(b) == ann && !steppedMeanwhile) {
                    steppedMeanwhile = true;
                    second.step();
                }
                return verifyRun(b);
            },
            clock, [](const std::string&) {});
        if (when == AfterItsPass)
            while (second.step() == FingerprintBackfill::Step::Went) {
            }
        EXPECT_FALSE(first.run(stop).stopped);
        while (second.step() == FingerprintBackfill::Step::Went) {
        }
        EXPECT_EQ(unfilled(), 0);
        EXPECT_EQ(listed(ann), std::vector<MD5Hash>{idOf(ann, 0x5a)}) << "Bob's copy listed";
        EXPECT_EQ(first.outcome().refused + second.outcome().refused, 1);
    }
}

// A stored run that must wait for an earlier run of its level (another
// instance passed it over) is not played until it can be judged: of the two
// instances' fills, Bob's run is played once, when Ann's is read again.
TEST_P(BackfillTest, AStoredRunThatMustWaitIsNotPlayedUntilItCanBeJudged) {
    std::string error;
    std::unique_ptr<ScoreStore> other = db.open(error);
    ASSERT_TRUE(other) << error;
    runs[1].changes = runs[2].changes = longRunChanges(25);
    ASSERT_NO_FATAL_FAILURE(storeOld(1, "ANN", 1, 1000));
    ASSERT_NO_FATAL_FAILURE(storeOld(2, "BOB", 1, 900));
    runs[1].failures = 1;
    std::map<int, int> plays;
    auto counted = [&](const std::vector<uint8_t>& b) {
        ++plays[runOf(b)];
        return verifyRun(b);
    };
    FingerprintBackfill second(other->runs(), other->throttles(), counted, clock, [](const std::string&) {});
    while (second.step() == FingerprintBackfill::Step::Went) {
    }
    EXPECT_EQ(second.outcome().failed, 1) << "Ann's run passed over";
    EXPECT_EQ(second.outcome().waited, 1) << "Bob's with it";
    std::atomic<bool> stop{false};
    FingerprintBackfill first(store.runs(), store.throttles(), counted, clock, [](const std::string&) {});
    EXPECT_FALSE(first.run(stop).stopped);
    EXPECT_EQ(first.outcome().refused, 1);
    EXPECT_EQ(listed(1), std::vector<MD5Hash>{idOf(1, 0x5a)}) << "Bob's copy listed";
    EXPECT_EQ(plays[2], 1) << "Bob's run played only to be judged";
}

// A fill that gives up after some store failures in a row (the fill
// command's, after three here) ends once the store has failed so often,
// saying it gave up; fewer go by as passing.
TEST_P(BackfillTest, AFillThatGivesUpEndsOnlyAfterThatManyStoreFailuresInARow) {
    for (int n = 1; n <= 3; ++n) ASSERT_NO_FATAL_FAILURE(storeOld(n));
    for (bool lasting : {true, false}) {
        SCOPED_TRACE(lasting ? "the store fails every call" : "its first two calls fail");
        vwtest::FailingStore failing(store);
        failing.beforeCall = [&](const std::string& call) {
            if (lasting || failing.callCount() < 2)
                failing.failing.insert(call);
            else
                failing.failing.erase(call);
        };
        const FingerprintBackfill::Outcome o =
            fillInBackground(failing, {std::chrono::milliseconds(1), std::chrono::milliseconds(2), 3});
        EXPECT_EQ(o.gaveUp, lasting);
        EXPECT_EQ(o.stopped, lasting);
        if (lasting) EXPECT_EQ(o.storeFailures, 3);
        EXPECT_EQ(unfilled(), lasting ? 3 : 0);
    }
}

// A store whose writes fail (a full disk, a read-only standby) once the
// stored runs are filled in, while it still reads: every held upload's
// write fails, which is no progress, so those failures count in a row as
// any store failure does, and a fill that gives up on a lasting failure ends.
TEST_P(BackfillTest, HeldUploadsWhoseWritesAllFailCountAsStoreFailuresInARow) {
    ASSERT_NO_FATAL_FAILURE(storeOld(1, "ANN", 1));
    ASSERT_NO_FATAL_FAILURE(holdUpload(2, "BOB", 1, 900, longRunChanges(31)));
    vwtest::FailingStore failing(store);
    failing.failing = {"releaseHeldUpload", "refuseHeldUpload"};
    FingerprintBackfill fill(failing, failing, standIn(), clock, [](const std::string&) {});
    int pauses = 0, steps = 0;
    while (pauses < 4 && steps++ < 200) {
        const FingerprintBackfill::Step s = fill.step();
        ASSERT_NE(s, FingerprintBackfill::Step::Ended);
        if (s == FingerprintBackfill::Step::Paused) ++pauses;
    }
    EXPECT_EQ(pauses, 4);
    EXPECT_GE(fill.storeFailuresInARow(), 4) << "a check failing on the store is a store failure in a row";
    EXPECT_EQ(heldNow(), 1) << "still held: nothing was decided on a failing store";
}

// The server's fill pauses a second after an error, doubled after each
// error in a row up to a minute, and no further however long they go on.
TEST(FillPausesTest, ASecondDoubledAfterEachErrorInARowUpToAMinute) {
    using std::chrono::milliseconds;
    const FillPauses pauses;
    const struct {
        int errorsInARow;
        milliseconds pause;
    } cases[] = {{1, milliseconds(1000)},  {2, milliseconds(2000)},  {3, milliseconds(4000)},
                 {6, milliseconds(32000)}, {7, milliseconds(60000)}, {8, milliseconds(60000)},
                 {100000, milliseconds(60000)}};
    for (const auto& c : cases) EXPECT_EQ(pauses.after(c.errorsInARow).count(), c.pause.count()) << c.errorsInARow;
}

INSTANTIATE_TEST_SUITE_P(Stores, BackfillTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
