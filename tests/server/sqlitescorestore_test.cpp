// The contract every store keeps (scorestore.h), on each store (SQLite and
// PostgreSQL) with a fresh database per test.
#include <gtest/gtest.h>

#include <thread>

#include "temp_dir_test.h"
#include "testdatabase.h"

namespace {

MD5Hash hashOf(int n) {
    MD5Hash h;
    h.digest[0] = static_cast<unsigned char>(n);
    h.digest[15] = 0x5a;
    return h;
}

using vwtest::StoreKind;

class StoreTest : public vwtest::TempDirTest, public ::testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::string error;
        ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
        ASSERT_TRUE(db.openInto(store, error)) << error;
    }
    StoredAccount account(const std::string& key, int guidByte) {
        StoredAccount a;
        a.nameKey = key;
        a.playerGUID = hashOf(guidByte);
        a.passwordHash = "$argon2id$stand-in";
        return a;
    }
    VerifiedReplay replay(int id, int level, const std::string& key, int timeMs) {
        VerifiedReplay r;
        r.replayHash = hashOf(100 + id);
        r.levelHash = hashOf(level);
        r.nameKey = key;
        r.timeMs = timeMs;
        r.bytes = {1, 2, 0, 3, static_cast<uint8_t>(id)};
        return r;
    }
    vwtest::TestDatabase db;
    std::unique_ptr<ScoreStore> owned = vwtest::TestDatabase::make(GetParam());
    ScoreStore& store = *owned;
};

TEST_P(StoreTest, MigrationsAreAppliedOnceAndAFileReopens) {
    int version = db.schemaVersion(store);
    EXPECT_GE(version, 1);
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    std::string error;
    std::unique_ptr<ScoreStore> again = db.open(error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(db.schemaVersion(*again), version);
    StoredAccount a;
    EXPECT_EQ(again->findAccount("BOB", a), StoreStatus::Ok);
}

TEST_P(StoreTest, AccountsAreUniqueByKeyAndKeepTheirFields) {
    StoredAccount bob = account("BOB", 1);
    bob.unlocked[4] = 0;
    ASSERT_EQ(store.createAccount(bob, "", 10), StoreStatus::Ok);
    EXPECT_EQ(store.createAccount(account("BOB", 2), "", 11), StoreStatus::Conflict);
    EXPECT_EQ(store.createAccount(account("ANN", 1), "", 11), StoreStatus::Conflict) << "same GUID";
    StoredAccount got;
    ASSERT_EQ(store.findAccount("BOB", got), StoreStatus::Ok);
    EXPECT_EQ(got.playerGUID, bob.playerGUID);
    EXPECT_EQ(got.passwordHash, bob.passwordHash);
    EXPECT_EQ(got.unlocked[4], 0);
    EXPECT_EQ(got.unlocked[5], -1);
    EXPECT_EQ(store.findAccount("NOBODY", got), StoreStatus::NotFound);
    ASSERT_EQ(store.setPasswordHash("BOB", "$argon2id$other"), StoreStatus::Ok);
    ASSERT_EQ(store.findAccount("BOB", got), StoreStatus::Ok);
    EXPECT_EQ(got.passwordHash, "$argon2id$other");
}

TEST_P(StoreTest, AnAccountIsMadeWithItsFirstTokenOrNotAtAll) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "FIRST", 10), StoreStatus::Ok);
    StoredAccount a;
    ASSERT_EQ(store.accountOfToken("FIRST", a), StoreStatus::Ok);
    EXPECT_EQ(a.nameKey, "BOB");
    // The token cannot be stored (its digest is taken): no account either, so
    // a retry can still make it.
    EXPECT_EQ(store.createAccount(account("ANN", 2), "FIRST", 11), StoreStatus::Failed);
    EXPECT_EQ(store.findAccount("ANN", a), StoreStatus::NotFound);
    EXPECT_EQ(store.createAccount(account("ANN", 2), "SECOND", 12), StoreStatus::Ok);
    EXPECT_EQ(store.createAccount(account("ANN", 3), "THIRD", 13), StoreStatus::Conflict);
    EXPECT_EQ(store.accountOfToken("THIRD", a), StoreStatus::NotFound);
}

TEST_P(StoreTest, TokensFindTheirAccountAndOnlyTheNewestAreKept) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(store.addToken("BOB", "T" + std::to_string(i), 100 + i, 3), StoreStatus::Ok);
    StoredAccount a;
    EXPECT_EQ(store.accountOfToken("T0", a), StoreStatus::NotFound);
    EXPECT_EQ(store.accountOfToken("T1", a), StoreStatus::NotFound);
    for (const char* t : {"T2", "T3", "T4"}) {
        ASSERT_EQ(store.accountOfToken(t, a), StoreStatus::Ok) << t;
        EXPECT_EQ(a.nameKey, "BOB");
    }
    // Same second: the new one still stays.
    ASSERT_EQ(store.addToken("BOB", "A-new", 104, 3), StoreStatus::Ok);
    EXPECT_EQ(store.accountOfToken("A-new", a), StoreStatus::Ok);
}

TEST_P(StoreTest, TokensMadeInOneSecondAreKeptInTheOrderTheyWereMade) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    // Ten logins in one second, their digests rising with the logins: only
    // the last eight may stay, whatever the digests say.
    const std::string made = "ABCDEFGHIJ";
    for (char t : made) ASSERT_EQ(store.addToken("BOB", std::string(1, t), 100, 8), StoreStatus::Ok);
    StoredAccount a;
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(store.accountOfToken(std::string(1, made[i]), a), i < 2 ? StoreStatus::NotFound : StoreStatus::Ok)
            << made[i];
}

TEST_P(StoreTest, UnlockedValuesOnlyRise) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    int32_t out[STORE_TIERS];
    const int32_t up[STORE_TIERS] = {-1, 5, -1, -1, 0, -1};
    ASSERT_EQ(store.raiseUnlocked("BOB", up, out), StoreStatus::Ok);
    const int32_t expect[STORE_TIERS] = {100, 5, 0, 0, 0, -1};
    for (int i = 0; i < STORE_TIERS; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    const int32_t down[STORE_TIERS] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(store.raiseUnlocked("BOB", down, out), StoreStatus::Ok);
    for (int i = 0; i < STORE_TIERS; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    EXPECT_EQ(store.raiseUnlocked("NOBODY", up, out), StoreStatus::NotFound);
}

TEST_P(StoreTest, OneBestScorePerPlayerAndLevelWithOnlyItsBytesKept) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.createAccount(account("ANN", 2), "", 10), StoreStatus::Ok);
    bool best;
    ASSERT_EQ(store.addVerifiedReplay(replay(1, 7, "BOB", 5000), 20, best), StoreStatus::Ok);
    EXPECT_TRUE(best);
    ASSERT_EQ(store.addVerifiedReplay(replay(2, 7, "BOB", 6000), 21, best), StoreStatus::Ok);
    EXPECT_FALSE(best) << "slower";
    ASSERT_EQ(store.addVerifiedReplay(replay(3, 7, "BOB", 4000), 22, best), StoreStatus::Ok);
    EXPECT_TRUE(best);
    ASSERT_EQ(store.addVerifiedReplay(replay(3, 7, "BOB", 1), 23, best), StoreStatus::Ok);
    EXPECT_FALSE(best) << "an identity already held changes nothing";
    ASSERT_EQ(store.addVerifiedReplay(replay(4, 7, "ANN", 4000), 23, best), StoreStatus::Ok);
    ASSERT_EQ(store.addVerifiedReplay(replay(5, 8, "ANN", 100), 23, best), StoreStatus::Ok);

    std::vector<StoredScore> scores;
    ASSERT_EQ(store.bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].timeMs, 4000);
    EXPECT_EQ(scores[0].playerGUID, hashOf(1)) << "the earlier of two equal times first";
    EXPECT_EQ(scores[0].replayHash, hashOf(103));
    EXPECT_EQ(scores[1].playerGUID, hashOf(2));
    ASSERT_EQ(store.bestScores(hashOf(7), 1, scores), StoreStatus::Ok);
    EXPECT_EQ(scores.size(), 1u);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(store.replayBytes(hashOf(103), bytes), StoreStatus::Ok);
    EXPECT_EQ(bytes, replay(3, 7, "BOB", 4000).bytes);
    EXPECT_EQ(store.replayBytes(hashOf(101), bytes), StoreStatus::NotFound) << "superseded";
    EXPECT_EQ(store.replayBytes(hashOf(102), bytes), StoreStatus::NotFound) << "never the best";

    std::vector<bool> held;
    ASSERT_EQ(store.replaysHeld({hashOf(101), hashOf(102), hashOf(103), hashOf(99)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, true, true, false}));
    // An identity offered twice is answered in both places.
    ASSERT_EQ(store.replaysHeld({hashOf(101), hashOf(99), hashOf(101)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, false, true}));

    std::vector<MD5Hash> won;
    ASSERT_EQ(store.levelsWon("ANN", won), StoreStatus::Ok);
    EXPECT_EQ(won, (std::vector<MD5Hash>{hashOf(7), hashOf(8)}));
}

TEST_P(StoreTest, AnEqualTimeLeavesTheEarlierBestInPlace) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    bool best;
    ASSERT_EQ(store.addVerifiedReplay(replay(1, 7, "BOB", 5000), 20, best), StoreStatus::Ok);
    ASSERT_TRUE(best);
    ASSERT_EQ(store.addVerifiedReplay(replay(2, 7, "BOB", 5000), 21, best), StoreStatus::Ok);
    EXPECT_FALSE(best) << "a tie is no better";
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].replayHash, hashOf(101));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.replayBytes(hashOf(101), bytes), StoreStatus::Ok);
    EXPECT_EQ(store.replayBytes(hashOf(102), bytes), StoreStatus::NotFound);
}

TEST_P(StoreTest, ARunsPathIsHeldByTheFirstAccountToStoreIt) {
    ASSERT_EQ(store.createAccount(account("ANN", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.createAccount(account("BOB", 2), "", 10), StoreStatus::Ok);
    struct Stored {
        bool best = false, copied = false;
        RunHolder holder;
    };
    auto add = [&](int id, const std::string& key, int path, int timeMs) {
        VerifiedReplay r = replay(id, 7, key, timeMs);
        r.pathDigest = hashOf(200 + path);
        Stored s;
        EXPECT_EQ(store.addVerifiedUnlessCopied(r, 20 + id, "a copy", s.best, s.copied, s.holder), StoreStatus::Ok);
        return s;
    };
    Stored s = add(1, "ANN", 1, 5000);
    EXPECT_TRUE(s.best);
    EXPECT_FALSE(s.copied);
    // Bob's file of Ann's run: refused, and held as such.
    s = add(2, "BOB", 1, 5000);
    EXPECT_TRUE(s.copied);
    EXPECT_FALSE(s.best);
    EXPECT_EQ(s.holder.nameKey, "ANN");
    EXPECT_EQ(s.holder.replayHash, hashOf(101));
    std::vector<bool> held;
    ASSERT_EQ(store.replaysHeld({hashOf(102)}, held), StoreStatus::Ok);
    EXPECT_TRUE(held[0]);
    std::vector<MD5Hash> won;
    ASSERT_EQ(store.levelsWon("BOB", won), StoreStatus::Ok);
    EXPECT_TRUE(won.empty());
    // Another file of Ann's own run is hers; Bob's own run is his.
    EXPECT_FALSE(add(3, "ANN", 1, 5000).copied);
    s = add(4, "BOB", 2, 6000);
    EXPECT_FALSE(s.copied);
    EXPECT_TRUE(s.best);
    // An identity already held changes nothing.
    s = add(2, "BOB", 2, 10);
    EXPECT_FALSE(s.copied);
    EXPECT_FALSE(s.best);
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].replayHash, hashOf(101));
    EXPECT_EQ(scores[1].replayHash, hashOf(104));
}

TEST_P(StoreTest, ABudgetIsChargedOnlyWithinItsLimitAndStartsOverWithItsWindow) {
    bool charged;
    ASSERT_EQ(store.chargeThrottle("verify:A", 300, 500, 100, 3600, charged), StoreStatus::Ok);
    EXPECT_TRUE(charged);
    ASSERT_EQ(store.chargeThrottle("verify:A", 201, 500, 200, 3600, charged), StoreStatus::Ok);
    EXPECT_FALSE(charged) << "past the limit";
    ASSERT_EQ(store.chargeThrottle("verify:A", 200, 500, 300, 3600, charged), StoreStatus::Ok);
    EXPECT_TRUE(charged) << "exactly to the limit";
    ThrottleState t;
    ASSERT_EQ(store.readThrottle("verify:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 500);
    EXPECT_EQ(t.windowStart, 100);
    ASSERT_EQ(store.chargeThrottle("verify:A", 400, 500, 3701, 3600, charged), StoreStatus::Ok);
    EXPECT_TRUE(charged) << "the window has passed";
    ASSERT_EQ(store.readThrottle("verify:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 400);
    EXPECT_EQ(t.windowStart, 3701);
    ASSERT_EQ(store.chargeThrottle("verify:B", 501, 500, 100, 3600, charged), StoreStatus::Ok);
    EXPECT_FALSE(charged) << "more than the whole budget";
}

TEST_P(StoreTest, RefusedReplaysAreHeldButNeverListedOrServed) {
    ASSERT_EQ(store.createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.addRefusedReplay(hashOf(50), "BOB", "time mismatch", 30), StoreStatus::Ok);
    ASSERT_EQ(store.addRefusedReplay(hashOf(50), "BOB", "again", 31), StoreStatus::Ok);
    std::vector<bool> held;
    ASSERT_EQ(store.replaysHeld({hashOf(50)}, held), StoreStatus::Ok);
    EXPECT_TRUE(held[0]);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.replayBytes(hashOf(50), bytes), StoreStatus::NotFound);
    std::vector<MD5Hash> won;
    ASSERT_EQ(store.levelsWon("BOB", won), StoreStatus::Ok);
    EXPECT_TRUE(won.empty());
    // A refused identity cannot later come in as verified.
    bool best;
    VerifiedReplay r = replay(0, 7, "BOB", 10);
    r.replayHash = hashOf(50);
    ASSERT_EQ(store.addVerifiedReplay(r, 40, best), StoreStatus::Ok);
    EXPECT_FALSE(best);
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    EXPECT_TRUE(scores.empty());
}

TEST_P(StoreTest, ThrottleCountsWithinItsWindowAndStartsOver) {
    ThrottleState t;
    ASSERT_EQ(store.readThrottle("login:BOB", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 0);
    ASSERT_EQ(store.bumpThrottle("login:BOB", 100, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1);
    ASSERT_EQ(store.bumpThrottle("login:BOB", 150, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.windowStart, 100);
    EXPECT_EQ(t.lastAt, 150);
    ASSERT_EQ(store.bumpThrottle("login:BOB", 161, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1) << "the window has passed";
    EXPECT_EQ(t.windowStart, 161);
    ASSERT_EQ(store.clearThrottle("login:BOB"), StoreStatus::Ok);
    ASSERT_EQ(store.readThrottle("login:BOB", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 0);
}

TEST_P(StoreTest, ConcurrentCountsFromTwoStoresOnOneFileAreAllKept) {
    std::string error;
    std::unique_ptr<ScoreStore> other = db.open(error);
    ASSERT_TRUE(other) << error;
    ScoreStore& second = *other;
    const int perThread = 50;
    auto bump = [&](ScoreStore& s) {
        ThrottleState t;
        for (int i = 0; i < perThread; ++i) ASSERT_EQ(s.bumpThrottle("k", 100, 1000, t), StoreStatus::Ok);
    };
    std::thread a(bump, std::ref(static_cast<ScoreStore&>(store)));
    std::thread b(bump, std::ref(static_cast<ScoreStore&>(second)));
    a.join();
    b.join();
    ThrottleState t;
    ASSERT_EQ(store.readThrottle("k", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 2 * perThread);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
