// The background fill on a real store, with a stand-in verifier: which runs it
// plays, how often, and what it keeps.
#include "fingerprintbackfill.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "testdatabase.h"

namespace {

using vwtest::StoreKind;

MD5Hash idOf(int n, unsigned char kind) {
    MD5Hash h;
    h.digest[0] = static_cast<unsigned char>(n);
    h.digest[1] = static_cast<unsigned char>(n >> 8);
    h.digest[15] = kind;
    return h;
}

class BackfillTest : public vwtest::StoreKindTest {
protected:
    void SetUp() override {
        StoreKindTest::SetUp();
        if (HasFatalFailure()) return;
        StoredAccount a;
        a.nameKey = "ANN";
        a.playerGUID = idOf(1, 0xa0);
        a.passwordHash = "-";
        ASSERT_EQ(store.createAccount(a, "", 1), StoreStatus::Ok);
    }
    // Run `n`, stored before fingerprints were kept (second `n`, so the runs
    // are filled in by their number): the best of a level of its own, its
    // bytes naming it.
    void storeOld(int n) {
        VerifiedReplay r;
        r.replayHash = idOf(n, 0x5a);
        r.levelHash = idOf(n, 0x1e);
        r.nameKey = "ANN";
        r.timeMs = 1000;
        r.bytes = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        bool best = false;
        ASSERT_EQ(store.addVerifiedReplay(r, n, best), StoreStatus::Ok);
        ASSERT_TRUE(best);
    }
    static int runOf(const std::vector<uint8_t>& b) { return b.size() == 2 ? b[0] | b[1] << 8 : -1; }
    int unfilled() {
        std::vector<UnprintedRun> runs;
        EXPECT_EQ(store.runsWithoutFingerprints(1000, runs), StoreStatus::Ok);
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
        store,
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
        [&](const std::string& line) { lines.push_back(line); });
    const FingerprintBackfill::Outcome o = fill.run(stop);
    EXPECT_FALSE(o.stopped) << "a run was played twice";
    EXPECT_FALSE(o.storeFailed);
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

INSTANTIATE_TEST_SUITE_P(Stores, BackfillTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
