// The contract every store keeps (scorestore.h), on each store (SQLite and
// PostgreSQL) with a fresh database per test.
#include <gtest/gtest.h>

#include <thread>

#include "temp_dir_test.h"
#include "samechanges_judge.h"
#include "numbered_hash.h"
#include "testdatabase.h"

namespace {

MD5Hash hashOf(int n) { return vwtest::numberedHash(n, 0x5a); }

using vwtest::StoreKind;

class StoreTest : public vwtest::StoreKindTest {
protected:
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
};

TEST_P(StoreTest, MigrationsAreAppliedOnceAndAFileReopens) {
    int version = db.schemaVersion(store);
    EXPECT_GE(version, 1);
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    std::string error;
    std::unique_ptr<ScoreStore> again = db.open(error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(db.schemaVersion(*again), version);
    StoredAccount a;
    EXPECT_EQ(again->accounts().findAccount("BOB", a), StoreStatus::Ok);
}

TEST_P(StoreTest, AccountsAreUniqueByKeyAndKeepTheirFields) {
    StoredAccount bob = account("BOB", 1);
    bob.unlocked[4] = 0;
    ASSERT_EQ(store.accounts().createAccount(bob, "", 10), StoreStatus::Ok);
    EXPECT_EQ(store.accounts().createAccount(account("BOB", 2), "", 11), StoreStatus::Conflict);
    EXPECT_EQ(store.accounts().createAccount(account("ANN", 1), "", 11), StoreStatus::Conflict)
        << "same GUID";
    StoredAccount got;
    ASSERT_EQ(store.accounts().findAccount("BOB", got), StoreStatus::Ok);
    EXPECT_EQ(got.playerGUID, bob.playerGUID);
    EXPECT_EQ(got.passwordHash, bob.passwordHash);
    EXPECT_EQ(got.unlocked[4], 0);
    EXPECT_EQ(got.unlocked[5], -1);
    EXPECT_EQ(store.accounts().findAccount("NOBODY", got), StoreStatus::NotFound);
    ASSERT_EQ(store.accounts().setPasswordHash("BOB", "$argon2id$other"), StoreStatus::Ok);
    ASSERT_EQ(store.accounts().findAccount("BOB", got), StoreStatus::Ok);
    EXPECT_EQ(got.passwordHash, "$argon2id$other");
}

TEST_P(StoreTest, AnAccountIsMadeWithItsFirstTokenOrNotAtAll) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "FIRST", 10), StoreStatus::Ok);
    StoredAccount a;
    ASSERT_EQ(store.accounts().accountOfToken("FIRST", a), StoreStatus::Ok);
    EXPECT_EQ(a.nameKey, "BOB");
    // The token cannot be stored (its digest is taken): no account either, so
    // a retry can still make it.
    EXPECT_EQ(store.accounts().createAccount(account("ANN", 2), "FIRST", 11), StoreStatus::Failed);
    EXPECT_EQ(store.accounts().findAccount("ANN", a), StoreStatus::NotFound);
    EXPECT_EQ(store.accounts().createAccount(account("ANN", 2), "SECOND", 12), StoreStatus::Ok);
    EXPECT_EQ(store.accounts().createAccount(account("ANN", 3), "THIRD", 13), StoreStatus::Conflict);
    EXPECT_EQ(store.accounts().accountOfToken("THIRD", a), StoreStatus::NotFound);
}

TEST_P(StoreTest, TokensFindTheirAccountAndOnlyTheNewestAreKept) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(store.accounts().addToken("BOB", "T" + std::to_string(i), 100 + i, 3), StoreStatus::Ok);
    StoredAccount a;
    EXPECT_EQ(store.accounts().accountOfToken("T0", a), StoreStatus::NotFound);
    EXPECT_EQ(store.accounts().accountOfToken("T1", a), StoreStatus::NotFound);
    for (const char* t : {"T2", "T3", "T4"}) {
        ASSERT_EQ(store.accounts().accountOfToken(t, a), StoreStatus::Ok) << t;
        EXPECT_EQ(a.nameKey, "BOB");
    }
    // Same second: the new one still stays.
    ASSERT_EQ(store.accounts().addToken("BOB", "A-new", 104, 3), StoreStatus::Ok);
    EXPECT_EQ(store.accounts().accountOfToken("A-new", a), StoreStatus::Ok);
}

TEST_P(StoreTest, TokensMadeInOneSecondAreKeptInTheOrderTheyWereMade) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    // Ten logins in one second, their digests rising with the logins: only
    // the last eight may stay, whatever the digests say.
    const std::string made = "ABCDEFGHIJ";
    for (char t : made)
        ASSERT_EQ(store.accounts().addToken("BOB", std::string(1, t), 100, 8), StoreStatus::Ok);
    StoredAccount a;
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(store.accounts().accountOfToken(std::string(1, made[i]), a),
                  i < 2 ? StoreStatus::NotFound : StoreStatus::Ok)
            << made[i];
}

TEST_P(StoreTest, UnlockedValuesOnlyRise) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    int32_t out[STORE_TIERS];
    const int32_t up[STORE_TIERS] = {-1, 5, -1, -1, 0, -1};
    ASSERT_EQ(store.accounts().raiseUnlocked("BOB", up, out), StoreStatus::Ok);
    const int32_t expect[STORE_TIERS] = {100, 5, 0, 0, 0, -1};
    for (int i = 0; i < STORE_TIERS; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    const int32_t down[STORE_TIERS] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(store.accounts().raiseUnlocked("BOB", down, out), StoreStatus::Ok);
    for (int i = 0; i < STORE_TIERS; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    EXPECT_EQ(store.accounts().raiseUnlocked("NOBODY", up, out), StoreStatus::NotFound);
}

TEST_P(StoreTest, OneBestScorePerPlayerAndLevelWithOnlyItsBytesKept) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.accounts().createAccount(account("ANN", 2), "", 10), StoreStatus::Ok);
    bool best;
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(1, 7, "BOB", 5000), 20, best), StoreStatus::Ok);
    EXPECT_TRUE(best);
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(2, 7, "BOB", 6000), 21, best), StoreStatus::Ok);
    EXPECT_FALSE(best) << "slower";
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(3, 7, "BOB", 4000), 22, best), StoreStatus::Ok);
    EXPECT_TRUE(best);
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(3, 7, "BOB", 1), 23, best), StoreStatus::Ok);
    EXPECT_FALSE(best) << "an identity already held changes nothing";
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(4, 7, "ANN", 4000), 23, best), StoreStatus::Ok);
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(5, 8, "ANN", 100), 23, best), StoreStatus::Ok);

    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].timeMs, 4000);
    EXPECT_EQ(scores[0].playerGUID, hashOf(1)) << "the earlier of two equal times first";
    EXPECT_EQ(scores[0].replayHash, hashOf(103));
    EXPECT_EQ(scores[1].playerGUID, hashOf(2));
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 1, scores), StoreStatus::Ok);
    EXPECT_EQ(scores.size(), 1u);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(store.runs().replayBytes(hashOf(103), bytes), StoreStatus::Ok);
    EXPECT_EQ(bytes, replay(3, 7, "BOB", 4000).bytes);
    EXPECT_EQ(store.runs().replayBytes(hashOf(101), bytes), StoreStatus::NotFound) << "superseded";
    EXPECT_EQ(store.runs().replayBytes(hashOf(102), bytes), StoreStatus::NotFound) << "never the best";
    // Many in one query each: only current bests, a replay named twice once.
    const std::vector<MD5Hash> named = {hashOf(103), hashOf(101), hashOf(102), hashOf(99), hashOf(103)};
    std::map<MD5Hash, size_t> sizes;
    ASSERT_EQ(store.runs().replaySizes(named, sizes), StoreStatus::Ok);
    EXPECT_EQ(sizes, (std::map<MD5Hash, size_t>{{hashOf(103), replay(3, 7, "BOB", 4000).bytes.size()}}));
    std::map<MD5Hash, std::vector<uint8_t>> files;
    ASSERT_EQ(store.runs().replaysBytes(named, files), StoreStatus::Ok);
    EXPECT_EQ(files, (std::map<MD5Hash, std::vector<uint8_t>>{{hashOf(103), replay(3, 7, "BOB", 4000).bytes}}));
    ASSERT_EQ(store.runs().replaysBytes({}, files), StoreStatus::Ok);
    EXPECT_TRUE(files.empty());

    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({hashOf(101), hashOf(102), hashOf(103), hashOf(99)}, held),
              StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, true, true, false}));
    // An identity offered twice is answered in both places.
    ASSERT_EQ(store.runs().replaysHeld({hashOf(101), hashOf(99), hashOf(101)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, false, true}));

    std::vector<MD5Hash> won;
    ASSERT_EQ(store.runs().levelsWon("ANN", won), StoreStatus::Ok);
    EXPECT_EQ(won, (std::vector<MD5Hash>{hashOf(7), hashOf(8)}));
}

TEST_P(StoreTest, AnEqualTimeLeavesTheEarlierBestInPlace) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    bool best;
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(1, 7, "BOB", 5000), 20, best), StoreStatus::Ok);
    ASSERT_TRUE(best);
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(2, 7, "BOB", 5000), 21, best), StoreStatus::Ok);
    EXPECT_FALSE(best) << "a tie is no better";
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].replayHash, hashOf(101));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.runs().replayBytes(hashOf(101), bytes), StoreStatus::Ok);
    EXPECT_EQ(store.runs().replayBytes(hashOf(102), bytes), StoreStatus::NotFound);
}

// A tie is listed in the order the uploads were taken, whatever second each
// bears: two uploads in one second (a copy made of a short run in its owner's
// second), or a server whose clock went back. The replay identities are
// chosen so that their order is the opposite of the order taken.
TEST_P(StoreTest, TiesAreListedInTheOrderTheUploadsWereTaken) {
    for (const char* key : {"ANN", "BOB", "CARA", "DAN"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    const struct {
        int id;
        const char* key;
        int at;
        bool checked;  // stored by the upload's path (else as a run from before fingerprints)
    } taken[] = {{9, "ANN", 50, true}, {8, "BOB", 50, true}, {7, "CARA", 40, false}, {6, "DAN", 50, true}};
    for (const auto& t : taken) {
        VerifiedReplay r = replay(t.id, 7, t.key, 1650);
        r.pathDigest = hashOf(200 + t.id);
        r.fingerprints = {static_cast<uint64_t>(t.id)};
        r.keyChanges = {static_cast<uint8_t>(t.id)};
        bool best = false, copied = false;
        RunHolder holder;
        if (t.checked)
            ASSERT_EQ(store.runs().addVerifiedUnlessCopied(r, t.at, "a copy", vwtest::sameChangesJudge(r),
                                                           best, copied, holder),
                      StoreStatus::Ok);
        else
            ASSERT_EQ(store.runs().addVerifiedReplay(r, t.at, best), StoreStatus::Ok);
        ASSERT_TRUE(best);
    }
    const std::vector<MD5Hash> inOrderTaken = {hashOf(109), hashOf(108), hashOf(107), hashOf(106)};
    std::vector<StoredScore> one;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, one), StoreStatus::Ok);
    std::vector<std::vector<StoredScore>> many;
    ASSERT_EQ(store.runs().bestScoresOfLevels({hashOf(7)}, 10, many), StoreStatus::Ok);
    ASSERT_EQ(many.size(), 1u);
    for (const std::vector<StoredScore>* list : {&one, &many[0]}) {
        std::vector<MD5Hash> ids;
        for (const StoredScore& s : *list) ids.push_back(s.replayHash);
        EXPECT_EQ(ids, inOrderTaken);
    }
}

TEST_P(StoreTest, TheCopyRuleIsShownOtherAccountsHeldRunsOfTheLevelAndWhatItNamesIsACopy) {
    for (const char* key : {"ANN", "BOB", "FAY", "GUS", "HAL"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    struct Upload {
        const char* what;
        int id;
        const char* key;
        int level, path;
        std::vector<uint8_t> changes;
        int timeMs;
        bool copied;
        int holder;  // the replay id of the holder when copied
    } uploads[] = {
        {"the first of a run holds it", 1, "ANN", 7, 1, {1, 2}, 5000, false, 0},
        {"named by its path", 2, "BOB", 7, 1, {9}, 5000, true, 1},
        {"named by its key changes", 3, "BOB", 7, 2, {1, 2}, 4900, true, 1},
        {"the same changes on another level", 5, "BOB", 8, 4, {1, 2}, 4900, false, 0},
        {"another file of one's own run", 6, "ANN", 7, 1, {1, 2}, 5000, false, 0},
        {"a superseded run still holds", 11, "ANN", 7, 6, {40}, 4000, false, 0},
        {"", 12, "GUS", 7, 7, {1, 2}, 3900, true, 1},
        {"a refused copy holds nothing", 13, "FAY", 7, 8, {9}, 3900, false, 0},
    };
    for (const Upload& u : uploads) {
        SCOPED_TRACE(std::string(u.what) + " (" + std::to_string(u.id) + ")");
        VerifiedReplay r = replay(u.id, u.level, u.key, u.timeMs);
        r.pathDigest = hashOf(200 + u.path);
        r.keyChanges = u.changes;
        bool best = false, copied = false;
        RunHolder holder;
        ASSERT_EQ(store.runs().addVerifiedUnlessCopied(r, 20 + u.id, "a copy", vwtest::sameChangesJudge(r),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        EXPECT_EQ(copied, u.copied);
        if (u.copied) {
            EXPECT_FALSE(best);
            EXPECT_EQ(holder.nameKey, "ANN");
            EXPECT_EQ(holder.replayHash, hashOf(100 + u.holder));
        }
    }
    // What the rule is shown: every verified run of the level of another
    // account, superseded ones too, never a refused one, the earliest first,
    // each with its key changes, its time and whether it has the upload's path.
    auto shown = std::make_shared<std::vector<HeldRun>>();
    VerifiedReplay hal = replay(14, 7, "HAL", 3000);
    hal.pathDigest = hashOf(206);
    hal.keyChanges = {77};
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(hal, 90, "a copy", vwtest::sameChangesJudge(hal, shown),
                                                   best, copied, holder),
              StoreStatus::Ok);
    EXPECT_TRUE(copied) << "the first it names";
    EXPECT_EQ(holder.replayHash, hashOf(111));
    // (Not 106: it never beat ANN's best, so it was never listed or served.)
    ASSERT_EQ(shown->size(), 3u);
    const int order[] = {101, 111, 113};
    const int64_t times[] = {5000, 4000, 3900};
    for (size_t i = 0; i < shown->size(); ++i) {
        EXPECT_EQ((*shown)[i].replayHash, hashOf(order[i])) << i;
        EXPECT_EQ((*shown)[i].timeMs, times[i]) << i;
        EXPECT_TRUE((*shown)[i].changesKnown);
        EXPECT_EQ((*shown)[i].samePath, order[i] == 111) << i;
    }
    EXPECT_EQ((*shown)[1].keyChanges, (std::vector<uint8_t>{40}));
    // Copies are held (never asked for again) and never listed or served.
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({hashOf(102), hashOf(103), hashOf(112)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, true, true}));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.runs().replayBytes(hashOf(103), bytes), StoreStatus::NotFound);
    std::vector<MD5Hash> won;
    ASSERT_EQ(store.runs().levelsWon("GUS", won), StoreStatus::Ok);
    EXPECT_TRUE(won.empty());
    // An identity already held changes nothing, whatever it claims now, and
    // the rule is not asked.
    VerifiedReplay again = replay(2, 7, "BOB", 10);
    again.pathDigest = hashOf(250);
    bool asked = false;
    best = copied = true;
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(
                  again, 95, "a copy",
                  [&](const std::vector<HeldRun>&) {
                      asked = true;
                      return 0L;
                  },
                  best, copied, holder),
              StoreStatus::Ok);
    EXPECT_FALSE(best);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(asked);
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].replayHash, hashOf(113));
    EXPECT_EQ(scores[1].replayHash, hashOf(111));
}

// A run superseded before its key changes were kept lost its bytes with its
// place, so the fill can never reach it (nor does its level wait for it):
// its path is all that is left of it, and it still tells a copy.
TEST_P(StoreTest, ASupersededRunNeverFilledInStillTellsACopyByItsPath) {
    ASSERT_EQ(store.accounts().createAccount(account("ANN", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 2), "", 10), StoreStatus::Ok);
    bool best = false;
    VerifiedReplay first = replay(1, 7, "ANN", 5000);
    first.pathDigest = hashOf(201);
    ASSERT_EQ(store.runs().addVerifiedReplay(first, 20, best), StoreStatus::Ok);
    ASSERT_TRUE(best);
    VerifiedReplay faster = replay(2, 7, "ANN", 4000);
    faster.pathDigest = hashOf(202);
    ASSERT_EQ(store.runs().addVerifiedReplay(faster, 30, best), StoreStatus::Ok);
    ASSERT_TRUE(best) << "the first is superseded";
    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(102), hashOf(202), {5}, {5}), StoreStatus::Ok);
    std::vector<UnprintedRun> runs;
    ASSERT_EQ(store.runs().runsWithoutFingerprints(10, runs), StoreStatus::Ok);
    EXPECT_TRUE(runs.empty()) << "the superseded run has no bytes to play";

    VerifiedReplay upload = replay(3, 7, "BOB", 3900);
    upload.pathDigest = hashOf(201);
    upload.keyChanges = {77};
    bool held = true;
    ASSERT_EQ(store.runs().holdWhileLevelUnfilled(upload, 40, held), StoreStatus::Ok);
    EXPECT_FALSE(held) << "its level waits for nothing";
    auto shown = std::make_shared<std::vector<HeldRun>>();
    bool copied = false;
    RunHolder holder;
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(
                  upload, 40, "a copy", vwtest::sameChangesJudge(upload, shown), best, copied, holder),
              StoreStatus::Ok);
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ((*shown)[0].replayHash, hashOf(101));
    EXPECT_TRUE((*shown)[0].samePath);
    EXPECT_FALSE((*shown)[0].changesKnown);
    EXPECT_TRUE(copied);
    EXPECT_FALSE(best);
    EXPECT_EQ(holder.replayHash, hashOf(101));
}

TEST_P(StoreTest, RunsStoredBeforeFingerprintsAreListedUntilFilledIn) {
    ASSERT_EQ(store.accounts().createAccount(account("ANN", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 2), "", 10), StoreStatus::Ok);
    bool best;
    auto old = [&](int id, int level, int timeMs, int at) {
        VerifiedReplay r = replay(id, level, "ANN", timeMs);
        r.pathDigest = hashOf(200 + id);
        ASSERT_EQ(store.runs().addVerifiedReplay(r, at, best), StoreStatus::Ok);
    };
    old(1, 8, 5000, 30);
    old(2, 7, 5000, 20);
    old(3, 7, 6000, 40);  // not a best: its bytes are not held
    std::vector<UnprintedRun> runs;
    ASSERT_EQ(store.runs().runsWithoutFingerprints(10, runs), StoreStatus::Ok);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].replayHash, hashOf(102)) << "oldest first";
    EXPECT_EQ(runs[0].levelHash, hashOf(7));
    EXPECT_EQ(runs[0].nameKey, "ANN");
    EXPECT_EQ(runs[0].bytes, replay(2, 7, "ANN", 0).bytes);
    EXPECT_EQ(runs[1].replayHash, hashOf(101));
    ASSERT_EQ(store.runs().runsWithoutFingerprints(1, runs), StoreStatus::Ok);
    EXPECT_EQ(runs.size(), 1u);

    auto upload = [&](int id, int level, int path, std::vector<uint8_t> changes, RunHolder& holder) {
        VerifiedReplay r = replay(id, level, "BOB", 4000);
        r.pathDigest = hashOf(200 + path);
        r.keyChanges = std::move(changes);
        bool copied = false;
        EXPECT_EQ(store.runs().addVerifiedUnlessCopied(r, 50 + id, "a copy", vwtest::sameChangesJudge(r),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        return copied;
    };
    RunHolder holder;
    // Not yet filled in: its path still tells a copy.
    EXPECT_TRUE(upload(10, 7, 2, {77}, holder));
    EXPECT_EQ(holder.replayHash, hashOf(102));

    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(102), hashOf(250), {5, 6}, {5, 6}), StoreStatus::Ok);
    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(101), hashOf(251), {}, {}), StoreStatus::Ok);
    EXPECT_EQ(store.runs().setRunFingerprints(hashOf(99), hashOf(251), {1}, {1}), StoreStatus::NotFound);
    ASSERT_EQ(store.runs().runsWithoutFingerprints(10, runs), StoreStatus::Ok);
    EXPECT_TRUE(runs.empty()) << "filled in, also with no fingerprints";
    EXPECT_TRUE(upload(11, 7, 90, {5, 6}, holder)) << "by its filled-in key changes";
    EXPECT_EQ(holder.replayHash, hashOf(102));
    EXPECT_FALSE(upload(12, 7, 2, {77}, holder)) << "its old path is gone with the filling in";
    // A run filled in with no key changes is shown with none, known.
    auto shown = std::make_shared<std::vector<HeldRun>>();
    VerifiedReplay r = replay(13, 8, "BOB", 4000);
    r.pathDigest = hashOf(251);
    bool copied = false;
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(r, 70, "a copy", vwtest::sameChangesJudge(r, shown), best,
                                                   copied, holder),
              StoreStatus::Ok);
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_TRUE((*shown)[0].changesKnown);
    EXPECT_TRUE((*shown)[0].samePath);
    EXPECT_TRUE((*shown)[0].keyChanges.empty());
    EXPECT_TRUE(copied) << "the stand-in names equal changes, none too";
}

// An upload is held only while its level has a run with bytes the fill has
// yet to fill in (or an upload held already); a held upload is never listed
// or served, is judged in its place once the level is filled in, and one
// forgotten is asked for again.
TEST_P(StoreTest, AnUploadIsHeldOnlyWhileItsLevelHasARunLeftToFillIn) {
    for (const char* key : {"ANN", "BOB", "CARA"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    bool best = false;
    auto old = [&](int id, int level, int timeMs) {
        VerifiedReplay r = replay(id, level, "ANN", timeMs);
        ASSERT_EQ(store.runs().addVerifiedReplay(r, 20, best), StoreStatus::Ok);
    };
    old(1, 7, 5000);                                                   // level 7: left to fill in
    old(2, 8, 5000);                                                   // level 8: superseded (no bytes) ...
    old(3, 8, 4000);                                                   // ... by a run filled in
    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(103), hashOf(203), {3}, {3}), StoreStatus::Ok);
    old(4, 9, 5000);                                                   // level 9: passed over
    ASSERT_EQ(store.runs().passOverRun(hashOf(104)), StoreStatus::Ok);
    auto upload = [&](int id, int level, const char* key, int timeMs) {
        VerifiedReplay r = replay(id, level, key, timeMs);
        r.pathDigest = hashOf(200 + id);
        r.fingerprints = {static_cast<uint64_t>(100 + id)};
        r.keyChanges = {static_cast<uint8_t>(100 + id)};
        return r;
    };
    const struct {
        int id, level;
        const char* key;
        bool held;
    } uploads[] = {{10, 7, "BOB", true}, {11, 8, "BOB", false}, {12, 9, "BOB", false}, {13, 7, "CARA", true},
                   {10, 7, "BOB", false}};  // an identity held already
    for (const auto& u : uploads) {
        SCOPED_TRACE(u.id);
        bool held = !u.held;
        ASSERT_EQ(store.runs().holdWhileLevelUnfilled(upload(u.id, u.level, u.key, 5000), 30 + u.id, held),
                  StoreStatus::Ok);
        EXPECT_EQ(held, u.held);
    }
    std::vector<bool> known;
    ASSERT_EQ(store.runs().replaysHeld({hashOf(110), hashOf(113)}, known), StoreStatus::Ok);
    EXPECT_EQ(known, (std::vector<bool>{true, true})) << "never asked for again";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.runs().replayBytes(hashOf(110), bytes), StoreStatus::NotFound) << "never served";
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    EXPECT_EQ(scores.size(), 1u) << "never listed";
    std::vector<UnprintedRun> ready;
    ASSERT_EQ(store.runs().heldUploadsReady(10, {}, ready), StoreStatus::Ok);
    EXPECT_TRUE(ready.empty()) << "its level is not filled in";

    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(101), hashOf(201), {1}, {1}), StoreStatus::Ok);
    ASSERT_EQ(store.runs().heldUploadsReady(10, {}, ready), StoreStatus::Ok);
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0].replayHash, hashOf(110)) << "in the order taken";
    EXPECT_EQ(ready[0].nameKey, "BOB");
    EXPECT_EQ(ready[0].bytes, upload(10, 7, "BOB", 5000).bytes);
    EXPECT_EQ(ready[1].replayHash, hashOf(113));
    bool held = true;
    ASSERT_EQ(store.runs().holdWhileLevelUnfilled(upload(14, 7, "ANN", 5000), 50, held), StoreStatus::Ok);
    EXPECT_TRUE(held) << "behind the uploads held already";
    const std::vector<MD5Hash> heldOnes{hashOf(110), hashOf(113), hashOf(114), hashOf(101), hashOf(199)};
    ASSERT_EQ(store.runs().uploadsStillHeld(heldOnes, known), StoreStatus::Ok);
    EXPECT_EQ(known, (std::vector<bool>{true, true, true, false, false})) << "a stored run, an unknown identity";

    bool copied = true;
    RunHolder holder;
    const VerifiedReplay bobs = upload(10, 7, "BOB", 5000);
    ASSERT_EQ(store.runs().releaseHeldUpload(bobs, 9000, "a copy", vwtest::sameChangesJudge(bobs), best,
                                             copied, holder),
              StoreStatus::Ok);
    EXPECT_FALSE(copied);
    EXPECT_TRUE(best) << "Bob's first of the level";
    EXPECT_EQ(store.runs().releaseHeldUpload(bobs, 9000, "a copy", vwtest::sameChangesJudge(bobs), best,
                                             copied, holder),
              StoreStatus::NotFound)
        << "judged once";
    VerifiedReplay copy = upload(13, 7, "CARA", 4000);
    copy.keyChanges = {1};  // Ann's, filled in
    ASSERT_EQ(store.runs().releaseHeldUpload(copy, 9000, "a copy", vwtest::sameChangesJudge(copy), best,
                                             copied, holder),
              StoreStatus::Ok);
    EXPECT_TRUE(copied);
    EXPECT_EQ(holder.replayHash, hashOf(101));
    ASSERT_EQ(store.runs().dropHeldUpload(hashOf(114)), StoreStatus::Ok);
    ASSERT_EQ(store.runs().replaysHeld({hashOf(110), hashOf(113), hashOf(114)}, known), StoreStatus::Ok);
    EXPECT_EQ(known, (std::vector<bool>{true, true, false})) << "a forgotten upload is asked for again";
    ASSERT_EQ(store.runs().uploadsStillHeld(heldOnes, known), StoreStatus::Ok);
    EXPECT_EQ(known, std::vector<bool>(heldOnes.size(), false)) << "listed, refused, forgotten: held no longer";
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].replayHash, hashOf(101));
    EXPECT_EQ(scores[1].replayHash, hashOf(110)) << "listed, behind the run taken before it";
    ASSERT_EQ(store.runs().heldUploadsReady(10, {}, ready), StoreStatus::Ok);
    EXPECT_TRUE(ready.empty());

    // The next pass of the fill waits for the run passed over again.
    ASSERT_EQ(store.runs().retryPassedOverRuns(), StoreStatus::Ok);
    ASSERT_EQ(store.runs().holdWhileLevelUnfilled(upload(15, 9, "CARA", 5000), 60, held), StoreStatus::Ok);
    EXPECT_TRUE(held);
}

TEST_P(StoreTest, ABudgetIsChargedOnlyWithinItsLimitAndStartsOverWithItsWindow) {
    bool charged;
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 300, 500, 100, 3600, charged), StoreStatus::Ok);
    EXPECT_TRUE(charged);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 201, 500, 200, 3600, charged), StoreStatus::Ok);
    EXPECT_FALSE(charged) << "past the limit";
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 200, 500, 300, 3600, charged), StoreStatus::Ok);
    EXPECT_TRUE(charged) << "exactly to the limit";
    ThrottleState t;
    ASSERT_EQ(store.throttles().readThrottle("verify:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 500);
    EXPECT_EQ(t.windowStart, 100);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 400, 500, 3701, 3600, charged), StoreStatus::Ok);
    EXPECT_TRUE(charged) << "the window has passed";
    ASSERT_EQ(store.throttles().readThrottle("verify:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 400);
    EXPECT_EQ(t.windowStart, 3701);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:B", 501, 500, 100, 3600, charged), StoreStatus::Ok);
    EXPECT_FALSE(charged) << "more than the whole budget";
}

// Each counter's row goes once its window has passed: a stream of new
// addresses (each counted once, as hosts met once are) leaves the rows of
// the last window, not one for every address ever seen; a counter still in
// its window keeps counting.
TEST_P(StoreTest, ThrottleRowsPastTheirWindowAreRemoved) {
    const int64_t window = 60;
    ThrottleState t;
    ASSERT_EQ(store.throttles().bumpThrottle("login-failures-from:10.9.9.9", 0, 100000, t), StoreStatus::Ok);
    const int addresses = 1000;
    for (int i = 0; i < addresses; ++i) {
        const std::string address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        bool charged = false;
        ASSERT_EQ(store.throttles().bumpThrottle("accounts-from:" + address, i, window, t), StoreStatus::Ok);
        ASSERT_EQ(store.throttles().chargeThrottle("verify-ticks:" + address, 10, 100, i, window, charged),
                  StoreStatus::Ok);
        ASSERT_TRUE(charged);
    }
    // Two a second within the last window, and what is still to go.
    EXPECT_LE(db.rows("throttles"), 2 * (window + 1) + 16);
    ASSERT_EQ(store.throttles().readThrottle("login-failures-from:10.9.9.9", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1) << "a counter within its window was removed";
    ASSERT_EQ(store.throttles().readThrottle("accounts-from:10.0.3.231", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1) << "the last address's counter";
}

// A window is open through its last second (a count starts over only after
// it), so its row is pruned only after that second too: a count or a budget
// pruned at its boundary second would be lifted a second early.
TEST_P(StoreTest, ThrottleRowsArePrunedOnlyAfterTheirWindowsLastSecond) {
    const int64_t window = 60;
    ThrottleState t;
    bool charged = false;
    ASSERT_EQ(store.throttles().bumpThrottle("login:A", 0, window, t), StoreStatus::Ok);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 100, 100, 0, window, charged), StoreStatus::Ok);
    ASSERT_TRUE(charged);
    // The last second of both windows: counting other keys prunes what has ended.
    ASSERT_EQ(store.throttles().bumpThrottle("login:B", window, window, t), StoreStatus::Ok);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:B", 1, 100, window, window, charged), StoreStatus::Ok);
    ASSERT_EQ(store.throttles().readThrottle("login:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1) << "pruned in its window's last second";
    ASSERT_EQ(store.throttles().bumpThrottle("login:A", window, window, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 2);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 1, 100, window, window, charged), StoreStatus::Ok);
    EXPECT_FALSE(charged) << "a spent budget lifted in its window's last second";
    // A second later both have ended: the next count of any key takes them away.
    ASSERT_EQ(store.throttles().bumpThrottle("login:C", window + 1, window, t), StoreStatus::Ok);
    ASSERT_EQ(store.throttles().readThrottle("login:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 0);
    ASSERT_EQ(store.throttles().readThrottle("verify:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 0);
}

// Each call that counts prunes on its own: keys only ever charged (budgets),
// or only ever bumped, leave the rows of the windows still open.
TEST_P(StoreTest, EachCallThatCountsPrunesTheRowsWhoseWindowEnded) {
    const int64_t window = 10;
    const struct {
        const char* kind;
        bool charge;
        int64_t from;
    } streams[] = {{"charged", true, 0}, {"bumped", false, 1000}};
    for (const auto& s : streams) {
        SCOPED_TRACE(s.kind);
        for (int64_t i = 0; i < 200; ++i) {
            const std::string key = std::string(s.kind) + ":" + std::to_string(i);
            ThrottleState t;
            bool charged = false;
            if (s.charge)
                ASSERT_EQ(store.throttles().chargeThrottle(key, 1, 5, s.from + i, window, charged),
                          StoreStatus::Ok);
            else
                ASSERT_EQ(store.throttles().bumpThrottle(key, s.from + i, window, t), StoreStatus::Ok);
        }
        // A key a second in the last window, and a few still to go.
        EXPECT_GE(db.rows("throttles"), 0) << "the table could not be read";
        EXPECT_LE(db.rows("throttles"), window + 1 + 8);
    }
}

TEST_P(StoreTest, AChargeBelowOneIsRefusedAndLiftsNoBudget) {
    bool charged = false;
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 300, 500, 100, 3600, charged), StoreStatus::Ok);
    for (int64_t amount : {int64_t(0), int64_t(-1), int64_t(-1999999220), INT64_MIN}) {
        SCOPED_TRACE(amount);
        ASSERT_EQ(store.throttles().chargeThrottle("verify:A", amount, 500, 200, 3600, charged),
                  StoreStatus::Ok);
        EXPECT_FALSE(charged);
        ASSERT_EQ(store.throttles().chargeThrottle("verify:B", amount, 500, 200, 3600, charged),
                  StoreStatus::Ok);
        EXPECT_FALSE(charged) << "a key without a count yet";
    }
    ThrottleState t;
    ASSERT_EQ(store.throttles().readThrottle("verify:A", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 300);
    ASSERT_EQ(store.throttles().chargeThrottle("verify:A", 201, 500, 300, 3600, charged), StoreStatus::Ok);
    EXPECT_FALSE(charged) << "the budget is where it was";
}

TEST_P(StoreTest, TheBestOfManyLevelsComeInOneCallEachAsItsOwnList) {
    for (int p = 0; p < 4; ++p)
        ASSERT_EQ(store.accounts().createAccount(account("P" + std::to_string(p), 1 + p), "", 10),
                  StoreStatus::Ok);
    bool best;
    // Level 7: four players, two of them tied (the one taken first first,
    // though its second is later); level 8: one; level 9: none.
    const struct {
        int id, level, player, timeMs, at;
    } runs[] = {{1, 7, 0, 5000, 20}, {2, 7, 1, 4000, 22}, {3, 7, 2, 4000, 21}, {4, 7, 3, 6000, 20},
                {5, 8, 3, 7000, 20}, {6, 7, 0, 4500, 30}};
    for (const auto& r : runs)
        ASSERT_EQ(store.runs().addVerifiedReplay(
                      replay(r.id, r.level, "P" + std::to_string(r.player), r.timeMs), r.at, best),
                  StoreStatus::Ok);
    std::vector<std::vector<StoredScore>> out;
    ASSERT_EQ(store.runs().bestScoresOfLevels({hashOf(9), hashOf(7), hashOf(8), hashOf(7)}, 3, out),
              StoreStatus::Ok);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(out[0].empty());
    auto ids = [](const std::vector<StoredScore>& l) {
        std::vector<MD5Hash> v;
        for (const StoredScore& s : l) v.push_back(s.replayHash);
        return v;
    };
    const std::vector<MD5Hash> seven = {hashOf(102), hashOf(103), hashOf(106)};
    EXPECT_EQ(ids(out[1]), seven);
    EXPECT_EQ(out[1][0].timeMs, 4000);
    EXPECT_EQ(out[1][0].playerGUID, hashOf(2));
    EXPECT_EQ(ids(out[2]), std::vector<MD5Hash>{hashOf(105)});
    EXPECT_EQ(ids(out[3]), seven) << "a level named twice";
    // The same lists as one level at a time.
    std::vector<StoredScore> one;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 3, one), StoreStatus::Ok);
    EXPECT_EQ(ids(one), seven);
    ASSERT_EQ(store.runs().bestScoresOfLevels({hashOf(7)}, 0, out), StoreStatus::Ok);
    EXPECT_TRUE(out[0].empty());
    ASSERT_EQ(store.runs().bestScoresOfLevels({}, 3, out), StoreStatus::Ok);
    EXPECT_TRUE(out.empty());
}

TEST_P(StoreTest, RefusedReplaysAreHeldButNeverListedOrServed) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    ASSERT_EQ(store.runs().addRefusedReplay(hashOf(50), "BOB", "time mismatch", 30, "127.0.0.1"), StoreStatus::Ok);
    ASSERT_EQ(store.runs().addRefusedReplay(hashOf(50), "BOB", "again", 31, "127.0.0.1"), StoreStatus::Ok);
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({hashOf(50)}, held), StoreStatus::Ok);
    EXPECT_TRUE(held[0]);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.runs().replayBytes(hashOf(50), bytes), StoreStatus::NotFound);
    std::vector<MD5Hash> won;
    ASSERT_EQ(store.runs().levelsWon("BOB", won), StoreStatus::Ok);
    EXPECT_TRUE(won.empty());
    // A refused identity cannot later come in as verified.
    bool best;
    VerifiedReplay r = replay(0, 7, "BOB", 10);
    r.replayHash = hashOf(50);
    ASSERT_EQ(store.runs().addVerifiedReplay(r, 40, best), StoreStatus::Ok);
    EXPECT_FALSE(best);
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    EXPECT_TRUE(scores.empty());
}

// A refused identity is held as long as it keeps its player's client from
// having it verified again, a copy refused as long as the operator is told,
// and then removed by the writes that add such rows: nothing a client causes
// stays for good unless the list needs it.
TEST_P(StoreTest, RefusedRowsAreRemovedOnceTheirPurposeIsServedCopiesLater) {
    const int64_t kept = 3600, copies = 7 * 24 * 3600;  // an hour, a week: what docs/storage.md promises
    ASSERT_GT(copies, kept);
    for (const char* key : {"ANN", "BOB"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    bool best = false, copied = false;
    RunHolder holder;
    VerifiedReplay run = replay(1, 7, "ANN", 5000);
    run.pathDigest = hashOf(201);
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(run, 100, "a copy", vwtest::sameChangesJudge(run), best,
                                                   copied, holder),
              StoreStatus::Ok);
    VerifiedReplay copy = replay(2, 7, "BOB", 5000);
    copy.pathDigest = hashOf(201);
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(copy, 100, "a copy", vwtest::sameChangesJudge(copy), best,
                                                   copied, holder),
              StoreStatus::Ok);
    ASSERT_TRUE(copied);
    ASSERT_EQ(store.runs().addRefusedReplay(hashOf(50), "BOB", "time mismatch", 100, "127.0.0.1"), StoreStatus::Ok);
    auto held = [&](std::vector<MD5Hash> ids) {
        std::vector<bool> out;
        EXPECT_EQ(store.runs().replaysHeld(ids, out), StoreStatus::Ok);
        return out;
    };
    const struct {
        const char* what;
        int64_t at;  // the second of the next refusal, whose write removes what has had its time
        std::vector<bool> held;  // the refusal, the copy, the run copied
    } steps[] = {
        {"within their time", 100 + kept, {true, true, true}},
        {"a refusal past its time", 100 + kept + 1, {false, true, true}},
        {"a copy within its time", 100 + copies, {false, true, true}},
        {"a copy past it", 100 + copies + 1, {false, false, true}},
    };
    int next = 60;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const MD5Hash id = hashOf(next++);
        ASSERT_EQ(store.runs().addRefusedReplay(id, "BOB", "time mismatch", step.at, "127.0.0.1"), StoreStatus::Ok);
        EXPECT_EQ(held({hashOf(50), hashOf(102), hashOf(101), id}),
                  (std::vector<bool>{step.held[0], step.held[1], step.held[2], true}));
    }
    EXPECT_EQ(db.rows("replays"), 3) << "the run and the last two refusals, within their time";
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].replayHash, hashOf(101));
}

// Of a player's runs on a level the store keeps his best (listed, served)
// and the bests it superseded, up to RunStore::SUPERSEDED_KEPT (served while
// they were listed: the copy rule still refuses a copy of one); a run that
// never beat his best is only an identity, never compared, and goes a day
// later.
TEST_P(StoreTest, ARunThatNeverBeatItsPlayersBestGoesAndTheBestsItWasBeatenByStay) {
    for (const char* key : {"ANN", "BOB", "CARA"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    auto upload = [&](int id, const char* key, int timeMs, int path, int64_t at, RunHolder& holder,
                      std::shared_ptr<std::vector<HeldRun>> shown = nullptr) {
        VerifiedReplay r = replay(id, 7, key, timeMs);
        r.pathDigest = hashOf(200 + path);
        r.keyChanges = {static_cast<uint8_t>(path)};
        r.fingerprints = {static_cast<uint64_t>(path)};
        bool best = false, copied = false;
        EXPECT_EQ(store.runs().addVerifiedUnlessCopied(r, at, "a copy", vwtest::sameChangesJudge(r, shown),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        EXPECT_FALSE(best && copied);
        return copied;
    };
    RunHolder holder;
    ASSERT_FALSE(upload(1, "ANN", 5000, 1, 100, holder));
    ASSERT_FALSE(upload(2, "ANN", 6000, 2, 101, holder));  // never her best
    ASSERT_FALSE(upload(3, "ANN", 4000, 3, 102, holder));  // supersedes the first
    auto shown = std::make_shared<std::vector<HeldRun>>();
    EXPECT_FALSE(upload(10, "BOB", 3000, 2, 103, holder, shown)) << "a run never served was never copied";
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ((*shown)[0].replayHash, hashOf(101));
    EXPECT_EQ((*shown)[1].replayHash, hashOf(103));

    const int64_t day = 24 * 3600;  // docs/storage.md's day, not RunStore's constant
    std::vector<bool> held;
    ASSERT_EQ(store.runs().addRefusedReplay(hashOf(59), "CARA", "time mismatch", 101 + day - 1, "127.0.0.1"),
              StoreStatus::Ok);
    ASSERT_EQ(store.runs().replaysHeld({hashOf(102)}, held), StoreStatus::Ok);
    EXPECT_TRUE(held[0]) << "the run never listed kept the whole day";
    const int64_t later = 101 + day + 1;
    ASSERT_EQ(store.runs().addRefusedReplay(hashOf(60), "CARA", "time mismatch", later, "127.0.0.1"), StoreStatus::Ok);
    ASSERT_EQ(store.runs().replaysHeld({hashOf(101), hashOf(102), hashOf(103), hashOf(110)}, held),
              StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{true, false, true, true})) << "only the run never listed is asked for again";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store.runs().replayBytes(hashOf(103), bytes), StoreStatus::Ok) << "the best is still served";
    EXPECT_EQ(store.runs().replayBytes(hashOf(101), bytes), StoreStatus::NotFound);
    EXPECT_TRUE(upload(11, "CARA", 3500, 1, later + 1, holder)) << "a copy of a best she once served";
    EXPECT_EQ(holder.replayHash, hashOf(101));
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].replayHash, hashOf(110));
    EXPECT_EQ(scores[1].replayHash, hashOf(103));
}

// A best its player superseded keeps what the copy rule reads of it (its
// path and key changes, in its runs' row) and nothing more: its bytes go,
// and no run's prints are kept, which nothing reads (the copy rule aligns
// key changes), not those the fill works out either.
TEST_P(StoreTest, ASupersededBestKeepsWhatTheCopyRuleReadsAndNoRunKeepsPrints) {
    for (const char* key : {"ANN", "BOB"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    auto upload = [&](int id, const char* key, int timeMs, std::vector<uint64_t> prints) {
        VerifiedReplay r = replay(id, 7, key, timeMs);
        r.pathDigest = hashOf(200 + id);
        r.keyChanges = {static_cast<uint8_t>(id)};
        r.fingerprints = std::move(prints);
        bool best = false, copied = false;
        RunHolder holder;
        EXPECT_EQ(store.runs().addVerifiedUnlessCopied(r, 100 + id, "a copy", vwtest::sameChangesJudge(r),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        EXPECT_TRUE(best && !copied) << id;
    };
    // A table that is not there holds none (-1).
    const auto noPrints = [&] { return db.rows("run_fingerprints") <= 0; };
    upload(1, "ANN", 5000, {11, 12, 13});
    upload(2, "ANN", 4000, {21, 22});  // supersedes the first
    upload(3, "BOB", 4500, {31});
    EXPECT_TRUE(noPrints()) << db.rows("run_fingerprints");
    // A best stored before its prints were filled in, superseded while the
    // fill played it, and one filled in as a best.
    bool best = false;
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(4, 8, "BOB", 6000), 110, best), StoreStatus::Ok);
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(5, 8, "BOB", 5000), 111, best), StoreStatus::Ok);
    ASSERT_TRUE(best);
    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(104), hashOf(204), {41, 42}, {4}), StoreStatus::Ok);
    ASSERT_EQ(store.runs().setRunFingerprints(hashOf(105), hashOf(205), {51, 52}, {5}), StoreStatus::Ok);
    EXPECT_TRUE(noPrints()) << db.rows("run_fingerprints");
    EXPECT_EQ(db.rows("replays"), 5) << "every run that was a best stays, for the copy rule";
    // What the copy rule reads of a superseded best stays: a copy of Ann's
    // first is refused, of its path or of its key changes.
    for (int path : {201, 999}) {
        SCOPED_TRACE(path);
        VerifiedReplay copy = replay(path == 201 ? 6 : 7, 7, "BOB", 3000);
        copy.pathDigest = hashOf(path);
        copy.keyChanges = {1};
        bool copied = false;
        RunHolder holder;
        ASSERT_EQ(store.runs().addVerifiedUnlessCopied(copy, 120, "a copy", vwtest::sameChangesJudge(copy),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        EXPECT_TRUE(copied);
        EXPECT_EQ(holder.replayHash, hashOf(101));
    }
}

// Of a player's runs on a level the store keeps the best and the
// 8 newest bests it superseded (RunStore::SUPERSEDED_KEPT): each faster run
// removes the oldest one past that, in its own write, whatever came before. A copy of a
// superseded best kept is refused; one of a best removed is judged without
// it, and listed below its owner's time (the price of the cap).
TEST_P(StoreTest, APlayerKeepsHisBestAndTheNewestSupersededBestsAndTheSlowestGo) {
    const int kept = 8;  // what docs/storage.md promises, not whatever RunStore holds
    for (const char* key : {"ANN", "BOB", "CARA"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    // Run `id`'s key changes and path are its own.
    auto upload = [&](int id, const char* key, int timeMs, int changesOf, bool& best, RunHolder& holder,
                      std::shared_ptr<std::vector<HeldRun>> shown = nullptr) {
        VerifiedReplay r = replay(id, 7, key, timeMs);
        r.pathDigest = hashOf(200 + id);
        r.keyChanges = {static_cast<uint8_t>(changesOf)};
        bool copied = false;
        EXPECT_EQ(store.runs().addVerifiedUnlessCopied(
                      r, 100 + id, "a copy", vwtest::sameChangesJudge(r, shown), best, copied, holder),
                  StoreStatus::Ok);
        return copied;
    };
    // Ann's first best, then kept + 3 faster ones, each a second faster.
    const int improvements = kept + 3;
    for (int i = 0; i <= improvements; ++i) {
        SCOPED_TRACE(i);
        bool best = false;
        RunHolder holder;
        ASSERT_FALSE(upload(1 + i, "ANN", 60000 - 1000 * i, 1 + i, best, holder));
        ASSERT_TRUE(best);
        EXPECT_EQ(db.rows("replays"), 1 + std::min(i, kept));
    }
    std::vector<MD5Hash> ids;
    for (int i = 0; i <= improvements; ++i) ids.push_back(hashOf(100 + 1 + i));
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld(ids, held), StoreStatus::Ok);
    for (int i = 0; i <= improvements; ++i) EXPECT_EQ(held[i], i >= improvements - kept) << "run " << i;

    // A copy of the newest superseded best: refused.
    bool best = false;
    RunHolder holder;
    EXPECT_TRUE(upload(60, "BOB", 50000, improvements, best, holder));
    EXPECT_EQ(holder.replayHash, hashOf(100 + improvements));
    // A copy of her first, removed: judged without it, and listed, below her.
    auto shown = std::make_shared<std::vector<HeldRun>>();
    EXPECT_FALSE(upload(61, "CARA", 59000, 1, best, holder, shown));
    EXPECT_TRUE(best);
    EXPECT_EQ(shown->size(), static_cast<size_t>(kept + 1)) << "her best and the bests kept";
    for (const HeldRun& h : *shown) EXPECT_NE(h.replayHash, hashOf(101));
    std::vector<StoredScore> scores;
    ASSERT_EQ(store.runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].replayHash, hashOf(100 + 1 + improvements));
    EXPECT_EQ(scores[1].replayHash, hashOf(161));
}

// The superseded bests kept are the newest, not the fastest: they differ
// once a best of a player's was refused since (the fill found it a copy), so
// that his next run, slower than older bests, became his best. When his next
// supersedes it, the best he had just superseded (listed and served a moment
// before) stays, and the oldest goes: a copy of it is refused.
TEST_P(StoreTest, TheSupersededBestsKeptAreTheNewestEvenWhereOlderOnesAreFaster) {
    for (const char* key : {"ANN", "BOB", "CARA"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    auto upload = [&](int id, const char* key, int timeMs, int changesOf, bool& best, RunHolder& holder) {
        VerifiedReplay r = replay(id, 7, key, timeMs);
        r.pathDigest = hashOf(200 + id);
        r.keyChanges = {static_cast<uint8_t>(changesOf)};
        bool copied = false;
        EXPECT_EQ(store.runs().addVerifiedUnlessCopied(r, 100 + id, "a copy", vwtest::sameChangesJudge(r),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        return copied;
    };
    bool best = false;
    RunHolder holder;
    ASSERT_FALSE(upload(1, "BOB", 70000, 50, best, holder));
    // Ann's runs 2 to 10, each a second faster: her best and 8 superseded.
    for (int id = 2; id <= 10; ++id) {
        ASSERT_FALSE(upload(id, "ANN", 60000 - 1000 * (id - 2), id, best, holder));
        ASSERT_TRUE(best) << id;
    }
    // Run 11, stored before its key changes were kept, her best; the fill
    // finds it a copy of Bob's and refuses it: she holds no best.
    ASSERT_EQ(store.runs().addVerifiedReplay(replay(11, 7, "ANN", 51000), 111, best), StoreStatus::Ok);
    ASSERT_TRUE(best);
    int64_t place = 0;
    ASSERT_EQ(
        store.runs().readyToFillIn({hashOf(111), hashOf(7), "ANN", replay(11, 7, "ANN", 51000).bytes}, place),
        StoreStatus::Ok);
    VerifiedReplay copyOfBobs = replay(11, 7, "ANN", 51000);
    copyOfBobs.pathDigest = hashOf(211);
    copyOfBobs.keyChanges = {50};
    bool copied = false;
    ASSERT_EQ(store.runs().fillInUnlessCopied(copyOfBobs, place, 112, "a copy",
                                              vwtest::sameChangesJudge(copyOfBobs), copied, holder),
              StoreStatus::Ok);
    ASSERT_TRUE(copied);
    // Her next best is slower than every one she superseded, and the one
    // after supersedes it.
    ASSERT_FALSE(upload(12, "ANN", 59500, 12, best, holder));
    ASSERT_TRUE(best);
    ASSERT_FALSE(upload(13, "ANN", 59200, 13, best, holder));
    ASSERT_TRUE(best);
    std::vector<bool> held;
    ASSERT_EQ(store.runs().replaysHeld({hashOf(103), hashOf(104), hashOf(112)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{false, true, true})) << "the oldest gone, the one just superseded kept";
    EXPECT_TRUE(upload(14, "CARA", 40000, 12, best, holder)) << "a copy of the best she just superseded";
    EXPECT_EQ(holder.replayHash, hashOf(112));
}

// An upload read its level's runs before its write, and a best read there
// was removed by its player's faster run meanwhile: the write judges the
// upload against the runs held then, never against the one removed.
TEST_P(StoreTest, ASupersededBestRemovedBetweenAnUploadsReadAndItsWriteIsNotJudgedAgainst) {
    const int kept = 8;  // what docs/storage.md promises, not whatever RunStore holds
    for (const char* key : {"ANN", "BOB"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    auto annImproves = [&](int i) {
        VerifiedReplay r = replay(1 + i, 7, "ANN", 60000 - 1000 * i);
        r.pathDigest = hashOf(200 + i);
        r.keyChanges = {static_cast<uint8_t>(1 + i)};
        bool best = false, copied = false;
        RunHolder holder;
        EXPECT_EQ(store.runs().addVerifiedUnlessCopied(r, 100 + i, "a copy", vwtest::sameChangesJudge(r),
                                                       best, copied, holder),
                  StoreStatus::Ok);
        EXPECT_TRUE(best);
    };
    // Her first best and `kept` faster ones: the first is the slowest kept.
    for (int i = 0; i <= kept; ++i) annImproves(i);
    // Bob's copy of her first; once the store has read the runs before its
    // write, Ann's next best removes it.
    VerifiedReplay copy = replay(60, 7, "BOB", 50000);
    copy.pathDigest = hashOf(260);
    copy.keyChanges = {1};
    const CopyJudge same = vwtest::sameChangesJudge(copy);
    int asked = 0;
    const CopyJudge judge = [&](const std::vector<HeldRun>& held) {
        if (asked++ == 0) annImproves(kept + 1);
        return same(held);
    };
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(copy, 200, "a copy", judge, best, copied, holder),
              StoreStatus::Ok);
    ASSERT_GE(asked, 2) << "judged before its write and in it";
    EXPECT_FALSE(copied) << "refused as a copy of " << holder.replayHash.getString();
    EXPECT_TRUE(best);
}

// What a judgement taken a few runs at a time reads first is where each
// held run stands, not its key changes, which it reads again for each part:
// read whole, 10,000 runs of the longest level were 5 MB read to be dropped.
TEST_P(StoreTest, CopyCandidatesAreReadAsPlacesThenWholeByName) {
    for (const char* key : {"ANN", "BOB"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    VerifiedReplay ann = replay(1, 7, "ANN", 5000);
    ann.pathDigest = hashOf(201);
    ann.keyChanges = {9, 8, 7, 6};
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_EQ(store.runs().addVerifiedUnlessCopied(ann, 100, "a copy", vwtest::sameChangesJudge(ann), best,
                                                   copied, holder),
              StoreStatus::Ok);
    VerifiedReplay bob = replay(2, 7, "BOB", 4000);
    bob.pathDigest = hashOf(202);
    std::vector<HeldRun> places, whole;
    ASSERT_EQ(store.runs().copyCandidates(bob, places), StoreStatus::Ok);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].replayHash, ann.replayHash);
    EXPECT_EQ(places[0].timeMs, 5000);
    EXPECT_GT(places[0].takenOrder, 0);
    EXPECT_FALSE(places[0].changesKnown) << "key changes read where only places are kept";
    EXPECT_TRUE(places[0].keyChanges.empty());
    const std::vector<MD5Hash> named{ann.replayHash};
    ASSERT_EQ(store.runs().copyCandidates(bob, whole, &named), StoreStatus::Ok);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole[0].changesKnown);
    EXPECT_EQ(whole[0].keyChanges, ann.keyChanges);
    EXPECT_EQ(whole[0].takenOrder, places[0].takenOrder);
}

// After a judgement in parts, the write reads only the runs taken since the
// parts' places were read and shows the judge the rest by their places; when
// a run of the level was altered since, when the judge asks, or when it names
// a run given by its place, that run alone whole (its holder read by identity,
// the judge asked again), and every run whole only when it then names none.
TEST_P(StoreTest, AfterAJudgementInPartsTheWriteReadsWhatCameSinceOrAllWhole) {
    for (const char* key : {"ANN", "BOB", "CAL", "DAN", "EVE"})
        ASSERT_EQ(store.accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    MD5Hash annRun;
    // Ann's run, named wherever it is shown; any other run passed.
    const CopyJudge namesAnn = [&](const std::vector<HeldRun>& held) {
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].replayHash == annRun) return static_cast<long>(i);
        return -1L;
    };
    // Ann's run named while given by its place, never once it is shown whole.
    const CopyJudge namesAnnByPlace = [&](const std::vector<HeldRun>& held) {
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].replayHash == annRun && held[i].placeOnly) return static_cast<long>(i);
        return -1L;
    };
    const CopyJudge asksWhole = [](const std::vector<HeldRun>& held) {
        for (const HeldRun& h : held)
            if (h.placeOnly) return COPY_JUDGE_WANTS_WHOLE_RUNS;
        return -1L;
    };
    const struct {
        const char* what;
        bool calTakenSince;   // Cal's run, the upload's changes, taken after the places were read
        bool danFilledSince;  // Dan's run, stored unfilled, filled in after they were read
        int judge;  // 0: by the same changes, 1: names Ann's run, 2: asks for every run whole, 3: namesAnnByPlace
        std::vector<std::vector<bool>> placeOnly;  // each time asked: each run shown by its place alone
        const char* holder;                        // "" when not a copy
    } cases[] = {
        {"nothing since", false, false, 0, {{true, true}}, ""},
        {"a copy taken since", true, false, 0, {{true, true, false}, {true, true, false}}, "CAL"},
        {"a run filled in since", false, true, 0, {{false, false, false}}, ""},
        {"a run named by its place", false, false, 1, {{true, true}, {false, true}}, "ANN"},
        {"a run named by its place, not when whole", false, false, 3,
         {{true, true}, {false, true}, {false, false}}, ""},
        {"the judge asks", true, false, 2, {{true, true, false}, {true, true, false}, {false, false, false}}, ""},
    };
    int level = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++level;
        // Runs of their own on a level of their own.
        const int ids = 10 * (level - 20);
        annRun = hashOf(100 + ids + 1);
        bool best = false, copied = false;
        RunHolder holder;
        auto take = [&](int id, const char* key, uint8_t changes) {
            VerifiedReplay r = replay(ids + id, level, key, 5000 + id);
            r.pathDigest = hashOf(200 + id);
            r.keyChanges = {changes};
            ASSERT_EQ(
                store.runs().addVerifiedUnlessCopied(r, 100, "a copy", CopyJudge(), best, copied, holder),
                StoreStatus::Ok);
        };
        take(1, "ANN", 1);
        take(2, "BOB", 2);
        VerifiedReplay dan = replay(ids + 4, level, "DAN", 3000);
        dan.pathDigest = hashOf(204);
        if (c.danFilledSince) ASSERT_EQ(store.runs().addVerifiedReplay(dan, 100, best), StoreStatus::Ok);
        VerifiedReplay upload = replay(ids + 5, level, "EVE", 4000);
        upload.pathDigest = hashOf(205);
        upload.keyChanges = {3};
        std::vector<HeldRun> places;
        LevelCounts readAt;
        readAt.taken = readAt.altered = -7;
        ASSERT_EQ(store.runs().copyCandidates(upload, places, nullptr, &readAt), StoreStatus::Ok);
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(readAt.taken, c.danFilledSince ? 3 : 2) << "the uploads the level took";
        for (HeldRun& h : places) h.placeOnly = true;
        if (c.calTakenSince) take(3, "CAL", 3);
        if (c.danFilledSince)
            ASSERT_EQ(store.runs().setRunFingerprints(dan.replayHash, dan.pathDigest, {1}, {4}),
                      StoreStatus::Ok);
        auto shown = std::make_shared<std::vector<std::vector<HeldRun>>>();
        const CopyJudge judge = c.judge == 1   ? namesAnn
                                : c.judge == 2 ? asksWhole
                                : c.judge == 3 ? namesAnnByPlace
                                               : vwtest::sameChangesJudge(upload);
        const CopyJudge noting = [&](const std::vector<HeldRun>& held) {
            shown->push_back(held);
            return judge(held);
        };
        ASSERT_EQ(store.runs().addJudgedUnlessCopied(upload, 200, "a copy", noting, readAt, places, best,
                                                     copied, holder),
                  StoreStatus::Ok);
        ASSERT_EQ(shown->size(), c.placeOnly.size());
        for (size_t asked = 0; asked < shown->size(); ++asked) {
            std::vector<bool> byPlace;
            for (const HeldRun& h : (*shown)[asked]) {
                byPlace.push_back(h.placeOnly);
                if (!h.placeOnly) EXPECT_EQ(h.changesKnown, !h.keyChanges.empty());
                if (!h.placeOnly) EXPECT_FALSE(h.nameKey.empty());
            }
            EXPECT_EQ(byPlace, c.placeOnly[asked]) << "asked " << asked;
        }
        EXPECT_EQ(copied, *c.holder != 0);
        EXPECT_EQ(holder.nameKey, c.holder);
        EXPECT_EQ(best, !copied);
    }
}

// No write removes more than a few rows, however many have had their time:
// the backlog goes over the next writes.
TEST_P(StoreTest, EachWriteRemovesABoundedNumberOfRowsPastTheirTime) {
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    // 26 rows past their time; each write adds one and removes 8 of them
    // (written out, not worked out from the store's constant, so that a
    // change of it shows here).
    const int backlog = 26;
    for (int i = 0; i < backlog; ++i)
        ASSERT_EQ(store.runs().addRefusedReplay(hashOf(i + 1), "BOB", "time mismatch", 10 + i % 3, "127.0.0.1"),
                  StoreStatus::Ok);
    const int64_t later = 20 + RunStore::REFUSED_KEPT_SECONDS;
    const int rowsAfter[] = {18 + 1, 10 + 2, 2 + 3, 0 + 4};
    for (int write = 0; write < 4; ++write) {
        ASSERT_EQ(store.runs().addRefusedReplay(hashOf(200 + write), "BOB", "time mismatch", later, "127.0.0.1"),
                  StoreStatus::Ok);
        EXPECT_EQ(db.rows("replays"), rowsAfter[write]) << write;
    }
}

TEST_P(StoreTest, ThrottleCountsWithinItsWindowAndStartsOver) {
    ThrottleState t;
    ASSERT_EQ(store.throttles().readThrottle("login:BOB", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 0);
    ASSERT_EQ(store.throttles().bumpThrottle("login:BOB", 100, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1);
    ASSERT_EQ(store.throttles().bumpThrottle("login:BOB", 150, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.windowStart, 100);
    EXPECT_EQ(t.lastAt, 150);
    ASSERT_EQ(store.throttles().bumpThrottle("login:BOB", 161, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1) << "the window has passed";
    EXPECT_EQ(t.windowStart, 161);
    ASSERT_EQ(store.throttles().clearThrottle("login:BOB"), StoreStatus::Ok);
    ASSERT_EQ(store.throttles().readThrottle("login:BOB", t), StoreStatus::Ok);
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
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(s.throttles().bumpThrottle("k", 100, 1000, t), StoreStatus::Ok);
    };
    std::thread a(bump, std::ref(static_cast<ScoreStore&>(store)));
    std::thread b(bump, std::ref(static_cast<ScoreStore&>(second)));
    a.join();
    b.join();
    ThrottleState t;
    ASSERT_EQ(store.throttles().readThrottle("k", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 2 * perThread);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

}  // namespace
