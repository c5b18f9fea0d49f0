// The rows kept for a while (refused and unlisted identities, copies refused)
// bounded in all, over every address, on each store: past the bound the
// address holding the most gives its oldest, and an address within its share
// keeps its rows however many others flood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samechanges_judge.h"
#include "temp_dir_test.h"
#include "numbered_hash.h"
#include "testdatabase.h"

namespace {

using vwtest::StoreKind;

MD5Hash numbered(int n) { return vwtest::numberedHash(n, 0x3c); }

class KeptRowsTest : public vwtest::StoreKindTest {
protected:
    void SetUp() override {
        vwtest::StoreKindTest::SetUp();
        for (const char* key : {"ANN", "BOB"}) {
            StoredAccount a;
            a.nameKey = key;
            a.playerGUID = numbered(key[0]);
            a.passwordHash = "$argon2id$stand-in";
            ASSERT_EQ(store.accounts().createAccount(a, "", 10), StoreStatus::Ok);
        }
    }
    // A refused upload of BOB's, sent from `address`.
    void refuse(int id, const std::string& address, int64_t at) {
        ASSERT_EQ(store.runs().addRefusedReplay(numbered(id), "BOB", "time mismatch", at, address),
                  StoreStatus::Ok);
    }
    bool held(int id) {
        std::vector<bool> out;
        EXPECT_EQ(store.runs().replaysHeld({numbered(id)}, out), StoreStatus::Ok);
        return !out.empty() && out[0];
    }
    long long kept() const { return db.rows("replays WHERE kept_until IS NOT NULL"); }
    // The store's counts agree with its rows: in all, and address by address.
    void countsAgree() {
        EXPECT_EQ(db.rows("kept_total WHERE row_count = (SELECT COUNT(*) FROM replays WHERE kept_until IS NOT NULL)"),
                  1);
        EXPECT_EQ(db.rows("kept_rows k WHERE row_count <> (SELECT COUNT(*) FROM replays r"
                          " WHERE r.kept_until IS NOT NULL AND r.kept_by = k.kept_by)"),
                  0);
    }
    VerifiedReplay run(int id, const char* key, int timeMs, int path, const std::string& address) {
        VerifiedReplay r;
        r.replayHash = numbered(id);
        r.levelHash = numbered(900);
        r.nameKey = key;
        r.timeMs = timeMs;
        r.bytes = {1, 2, static_cast<uint8_t>(id)};
        r.pathDigest = numbered(2000 + path);
        r.keyChanges = {static_cast<uint8_t>(path)};
        r.fingerprints = {static_cast<uint64_t>(path)};
        r.keptBy = address;
        return r;
    }
    void upload(const VerifiedReplay& r, int64_t at, bool& best, bool& copied) {
        RunHolder holder;
        ASSERT_EQ(store.runs().addVerifiedUnlessCopied(r, at, "a copy", vwtest::sameChangesJudge(r), best, copied,
                                                       holder),
                  StoreStatus::Ok);
    }
};

// Five addresses flooding refusals past a bound of 18 do not grow the rows
// beyond it; an address holding one row of each kind (3, within its share of
// 18 among six) keeps them all; each flooder, the largest in turn, gives its
// oldest, so each ends with its newest 3; a new address coming in then takes
// from the flooders, not from itself.
TEST_P(KeptRowsTest, ManyAddressesStayWithinTheBoundAndAnAddressWithinItsShareKeepsItsRows) {
    ASSERT_EQ(store.runs().boundKeptRows(18), StoreStatus::Ok);
    const std::string own = "127.0.0.2";
    bool best = false, copied = false;
    // Her listed best (kept for good, not counted), a slower run of hers (kept
    // a day as its identity), BOB's copy of it (refused, kept a week) and a
    // refusal of BOB's (an hour), all from one address.
    ASSERT_NO_FATAL_FAILURE(upload(run(1, "ANN", 5000, 1, own), 100, best, copied));
    ASSERT_TRUE(best);
    ASSERT_NO_FATAL_FAILURE(upload(run(2, "ANN", 6000, 2, own), 100, best, copied));
    ASSERT_FALSE(best);
    ASSERT_NO_FATAL_FAILURE(upload(run(3, "BOB", 5000, 1, own), 100, best, copied));
    ASSERT_TRUE(copied);
    ASSERT_NO_FATAL_FAILURE(refuse(4, own, 100));
    ASSERT_EQ(kept(), 3);
    const int flooders = 5, each = 20;
    for (int i = 0; i < each; ++i)
        for (int f = 0; f < flooders; ++f) {
            ASSERT_NO_FATAL_FAILURE(refuse(100 + f * each + i, "127.0.1." + std::to_string(f + 1), 101 + i));
            ASSERT_LE(kept(), 18) << "flooder " << f << ", write " << i;
        }
    EXPECT_EQ(kept(), 18);
    for (int id : {1, 2, 3, 4}) EXPECT_TRUE(held(id)) << id;
    for (int f = 0; f < flooders; ++f)
        for (int i = 0; i < each; ++i) EXPECT_EQ(held(100 + f * each + i), i >= each - 3) << f << " " << i;
    ASSERT_NO_FATAL_FAILURE(countsAgree());
    // A new address's rows push out flooders' oldest (one of them holds the
    // most, 3 to its 1 and 2), and the first address keeps its rows still.
    ASSERT_NO_FATAL_FAILURE(refuse(300, "127.0.2.1", 130));
    ASSERT_NO_FATAL_FAILURE(refuse(301, "127.0.2.1", 130));
    EXPECT_EQ(kept(), 18);
    for (int id : {1, 2, 3, 4, 300, 301}) EXPECT_TRUE(held(id)) << id;
    ASSERT_NO_FATAL_FAILURE(countsAgree());
}

// The address holding the most goes first whoever writes, and its oldest row
// first whatever its kind; rows past their time still go by their time, off
// the counts; a bound lowered below the rows held is reached a few rows a
// write.
TEST_P(KeptRowsTest, TheOldestOfTheLargestGoesFirstAndALoweredBoundIsReachedAFewAWrite) {
    ASSERT_EQ(store.runs().boundKeptRows(1000), StoreStatus::Ok);
    const std::string flood = "127.0.1.1", small = "127.0.0.2";
    bool best = false, copied = false;
    // The flooder's oldest row is an unlisted run, then 11 refusals.
    ASSERT_NO_FATAL_FAILURE(upload(run(1, "ANN", 5000, 1, flood), 100, best, copied));
    ASSERT_NO_FATAL_FAILURE(upload(run(2, "ANN", 6000, 2, flood), 101, best, copied));
    ASSERT_FALSE(best);
    for (int i = 0; i < 11; ++i) ASSERT_NO_FATAL_FAILURE(refuse(10 + i, flood, 102 + i));
    ASSERT_NO_FATAL_FAILURE(refuse(50, small, 99));  // older than every row of the flooder's
    ASSERT_EQ(kept(), 13);
    ASSERT_EQ(store.runs().boundKeptRows(5), StoreStatus::Ok);
    // Each write takes at most 8 past the bound: 14 rows with the write's
    // own, 9 past it.
    ASSERT_NO_FATAL_FAILURE(refuse(51, small, 120));
    EXPECT_EQ(kept(), 14 - 8);
    EXPECT_FALSE(held(2)) << "the flooder's oldest, an unlisted run, went first";
    EXPECT_TRUE(held(1)) << "her best stays, counted nowhere";
    // The flooder's next write takes its own oldest: the other address holds
    // 2, within its share of 5.
    ASSERT_NO_FATAL_FAILURE(refuse(52, flood, 121));
    EXPECT_EQ(kept(), 5);
    for (int id : {50, 51, 52}) EXPECT_TRUE(held(id)) << id;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(held(10 + i), i >= 9) << i;
    ASSERT_NO_FATAL_FAILURE(countsAgree());
    // An hour on, the refusals are past their time: removed as ever, and
    // taken off the counts, so that the bound is not reached for nothing.
    ASSERT_NO_FATAL_FAILURE(refuse(53, small, 121 + RunStore::REFUSED_KEPT_SECONDS + 1));
    EXPECT_EQ(kept(), 1);
    ASSERT_NO_FATAL_FAILURE(countsAgree());
}

// An upload held until its level's runs are filled in counts, once judged,
// as the address it came from, not as the fill that judged it: refused as
// unverifiable, or listed as no best of its player.
TEST_P(KeptRowsTest, AHeldUploadCountsAsTheAddressItCameFrom) {
    bool best = false, held = false;
    VerifiedReplay stored = run(1, "ANN", 5000, 1, "");
    ASSERT_EQ(store.runs().addVerifiedReplay(stored, 20, best), StoreStatus::Ok);  // left for the fill
    for (int id : {2, 3}) {
        ASSERT_EQ(store.runs().holdWhileLevelUnfilled(run(id, "ANN", 6000, id, "127.0.0.5"), 30, held),
                  StoreStatus::Ok);
        ASSERT_TRUE(held) << id;
    }
    UnprintedRun refused;
    refused.replayHash = numbered(2);
    refused.levelHash = numbered(900);
    refused.nameKey = "ANN";
    ASSERT_EQ(store.runs().refuseHeldUpload(refused, "unverifiable", 40), StoreStatus::Ok);
    ASSERT_EQ(store.runs().setRunFingerprints(numbered(1), numbered(2001), {1}, {1}), StoreStatus::Ok);
    bool copied = false;
    RunHolder holder;
    ASSERT_EQ(store.runs().releaseHeldUpload(run(3, "ANN", 6000, 3, ""), 50, "a copy",
                                             vwtest::sameChangesJudge(run(3, "ANN", 6000, 3, "")), best, copied,
                                             holder),
              StoreStatus::Ok);
    ASSERT_FALSE(best);
    EXPECT_EQ(kept(), 2);
    EXPECT_EQ(db.rows("kept_rows WHERE kept_by = '127.0.0.5' AND row_count = 2"), 1);
    ASSERT_NO_FATAL_FAILURE(countsAgree());
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptRowsTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
