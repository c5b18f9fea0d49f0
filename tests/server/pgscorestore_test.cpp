// What several server instances on one database rely on: both stores have the
// same schema from the same numbered migrations, and races between stores on
// one database are settled by the database (one account per name, a replay
// counted once, the fastest of a player's replays kept with only its bytes).
// The PostgreSQL store also survives connections the database drops.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "pgconnection.h"
#include "pgmigrations.h"
#include "fingerprintbackfill.h"
#include "long_run_changes.h"
#include "samechanges_judge.h"
#include "schemamigrations.h"
#include "temp_dir_test.h"
#include "numbered_hash.h"
#include "testdatabase.h"

namespace {

using vwtest::StoreKind;

MD5Hash hashOf(int n) { return vwtest::numberedHash(n, 0xa5); }

TEST(PgMigrations, OnlyTheWholeByteTypeWordIsTranslated) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"CREATE TABLE f (bytes BLOB NOT NULL)", "CREATE TABLE f (bytes BYTEA NOT NULL)"},
        {"a BLOB, b BLOB)", "a BYTEA, b BYTEA)"},
        {"BLOB", "BYTEA"},
        {"BLOBS BIGBLOB BLOB_X XBLOB blob", "BLOBS BIGBLOB BLOB_X XBLOB blob"},
        {"name TEXT", "name TEXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(postgresDialect(c.in), c.out) << c.in;
    ASSERT_EQ(postgresMigrations().size(), sqliteMigrations().size());
    for (size_t i = 0; i < sqliteMigrations().size(); ++i) {
        EXPECT_EQ(postgresMigrations()[i].version, sqliteMigrations()[i].version);
        EXPECT_EQ(postgresMigrations()[i].statements.size(), sqliteMigrations()[i].statements.size());
    }
}

// Table -> its columns, as each database describes its schema.
using Columns = std::map<std::string, std::set<std::string>>;

Columns sqliteColumns(const std::string& file) {
    Columns out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                       " WHERE m.type = 'table'",
                       -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))].insert(
            reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

Columns postgresColumns(const std::string& url) {
    Columns out;
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c,
                         "SELECT table_name, column_name FROM information_schema.columns"
                         " WHERE table_schema = current_schema()");
    for (int i = 0; i < PQntuples(r); ++i) out[PQgetvalue(r, i, 0)].insert(PQgetvalue(r, i, 1));
    PQclear(r);
    PQfinish(c);
    return out;
}

class TwoStoresTest : public vwtest::TempDirTest, public ::testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::string error;
        ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
        for (auto& s : stores) {
            s = db.open(error);
            ASSERT_TRUE(s) << error;
        }
    }
    StoredAccount account(const std::string& key, int guid) {
        StoredAccount a;
        a.nameKey = key;
        a.playerGUID = hashOf(guid);
        a.passwordHash = "$argon2id$stand-in";
        return a;
    }
    VerifiedReplay replay(int id, const std::string& key, int timeMs) {
        VerifiedReplay r;
        r.replayHash = hashOf(1000 + id);
        r.levelHash = hashOf(7);
        r.nameKey = key;
        r.timeMs = timeMs;
        r.bytes.assign(64, static_cast<uint8_t>(id));
        r.bytes[3] = 0;  // bytes, not text
        return r;
    }
    // Runs `work(store, i)` for i in 0..n-1 on n threads, alternating stores,
    // all let go at once.
    template <class Work>
    void race(int n, Work work) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < n) std::this_thread::yield();
                work(*stores[static_cast<size_t>(i) % 2], i);
            });
        for (auto& t : threads) t.join();
    }
    vwtest::TestDatabase db;
    std::unique_ptr<ScoreStore> stores[2];
};

TEST_P(TwoStoresTest, TheSameMigrationsGiveTheSameTablesAndColumns) {
    vwtest::TestDatabase other;
    std::string error;
    const StoreKind otherKind = GetParam() == StoreKind::Sqlite ? StoreKind::Postgres : StoreKind::Sqlite;
    ASSERT_TRUE(other.create(otherKind, tempDir(), error)) << error;
    auto s = other.open(error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(db.schemaVersion(*stores[0]), other.schemaVersion(*s));
    const Columns lite = sqliteColumns(GetParam() == StoreKind::Sqlite ? db.sqlitePath() : other.sqlitePath());
    const Columns pg = postgresColumns(GetParam() == StoreKind::Postgres ? db.url() : other.url());
    EXPECT_GE(lite.size(), 6u);
    EXPECT_EQ(lite, pg);
}

TEST_P(TwoStoresTest, OneNameCreatedAtOnceFromBothGivesOneAccount) {
    std::atomic<int> ok{0}, conflict{0};
    race(8, [&](ScoreStore& s, int i) {
        StoreStatus r = s.accounts().createAccount(account("SAME", 1 + i), "", 10);
        if (r == StoreStatus::Ok) ++ok;
        if (r == StoreStatus::Conflict) ++conflict;
    });
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(conflict.load(), 7);
}

TEST_P(TwoStoresTest, OneReplayStoredAtOnceFromBothCountsOnce) {
    ASSERT_EQ(stores[0]->accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    std::atomic<int> best{0}, failed{0};
    race(8, [&](ScoreStore& s, int) {
        bool b = false;
        if (s.runs().addVerifiedReplay(replay(1, "BOB", 5000), 20, b) != StoreStatus::Ok) ++failed;
        if (b) ++best;
    });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(best.load(), 1);
    std::vector<StoredScore> scores;
    ASSERT_EQ(stores[1]->runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].replayHash, hashOf(1001));
}

TEST_P(TwoStoresTest, AmongOnePlayersRacingReplaysTheFastestStaysWithOnlyItsBytes) {
    ASSERT_EQ(stores[0]->accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    const int n = 10;
    std::atomic<int> failed{0};
    race(n, [&](ScoreStore& s, int i) {
        bool b;
        // Times in no order, the fastest (i = 3) in the middle.
        if (s.runs().addVerifiedReplay(replay(i, "BOB", 5000 + ((i * 7) % n) * 10), 20, b) != StoreStatus::Ok)
            ++failed;
    });
    EXPECT_EQ(failed.load(), 0);
    std::vector<StoredScore> scores;
    ASSERT_EQ(stores[1]->runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].timeMs, 5000);
    EXPECT_EQ(scores[0].replayHash, hashOf(1000));
    int served = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> bytes;
        if (stores[i % 2]->runs().replayBytes(hashOf(1000 + i), bytes) == StoreStatus::Ok) {
            ++served;
            EXPECT_EQ(bytes, replay(i, "BOB", 0).bytes);
        }
    }
    EXPECT_EQ(served, 1);
}

TEST_P(TwoStoresTest, OneAccountsLoginsAtOnceFromBothEachTakeTheirOwnPlaceInTheOrder) {
    ASSERT_EQ(stores[0]->accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    const int n = 16, keep = 8;
    std::atomic<int> failed{0};
    race(n, [&](ScoreStore& s, int i) {
        if (s.accounts().addToken("BOB", "T" + std::to_string(i), 100, keep) != StoreStatus::Ok) ++failed;
    });
    EXPECT_EQ(failed.load(), 0);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        StoredAccount a;
        kept +=
            stores[i % 2]->accounts().accountOfToken("T" + std::to_string(i), a) == StoreStatus::Ok ? 1 : 0;
    }
    EXPECT_EQ(kept, keep);
}

TEST_P(TwoStoresTest, OneRunStoredAtOnceByManyAccountsIsHeldByOne) {
    const int n = 8;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(stores[0]->accounts().createAccount(account("P" + std::to_string(i), 1 + i), "", 10),
                  StoreStatus::Ok);
    std::atomic<int> kept{0}, copies{0}, failed{0};
    race(n, [&](ScoreStore& s, int i) {
        // Each run of its own path, all with the same key changes.
        VerifiedReplay r = replay(i, "P" + std::to_string(i), 5000);
        r.pathDigest = hashOf(200 + i);
        r.keyChanges = {1, 77};
        bool best, copied;
        RunHolder holder;
        if (s.runs().addVerifiedUnlessCopied(r, 20, "a copy", vwtest::sameChangesJudge(r), best, copied,
                                             holder) != StoreStatus::Ok)
            ++failed;
        if (copied) ++copies;
        if (best) ++kept;
    });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(kept.load(), 1);
    EXPECT_EQ(copies.load(), n - 1);
    std::vector<StoredScore> scores;
    ASSERT_EQ(stores[1]->runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    EXPECT_EQ(scores.size(), 1u);
}

// Uploads racing the fill of their level's one stored run: each is held or
// stored as any, and the fill judges every one held; none is left held, and
// each is listed once, whatever the order.
TEST_P(TwoStoresTest, UploadsRacingTheFillOfTheirLevelAreEachListedAndNoneIsLeftHeld) {
    const int n = 8;
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(stores[0]->accounts().createAccount(account("P" + std::to_string(i), 1 + i), "", 10),
                  StoreStatus::Ok);
    bool best = false;
    ASSERT_EQ(stores[0]->runs().addVerifiedReplay(replay(n, "P" + std::to_string(n), 5000), 10, best),
              StoreStatus::Ok);
    std::atomic<int> failed{0}, held{0}, judged{0};
    race(n + 1, [&](ScoreStore& s, int i) {
        if (i == n) {
            // The fill: the one run filled in, then every upload held judged.
            if (s.runs().setRunFingerprints(hashOf(1000 + n), hashOf(200 + n),
                                            {static_cast<uint64_t>(1000 + n)},
                                            {static_cast<uint8_t>(1000 + n)}) != StoreStatus::Ok)
                ++failed;
            for (std::vector<UnprintedRun> ready;
                 s.runs().heldUploadsReady(4, {}, ready) == StoreStatus::Ok && !ready.empty();)
                for (const UnprintedRun& u : ready) {
                    const int id = (u.replayHash.digest[0] | u.replayHash.digest[1] << 8) - 1000;
                    VerifiedReplay r = replay(id, u.nameKey, 5000 + id);
                    r.pathDigest = hashOf(200 + id);
                    r.fingerprints = {static_cast<uint64_t>(1000 + id)};
                    r.keyChanges = {static_cast<uint8_t>(1000 + id)};
                    bool b, copied = true;
                    RunHolder holder;
                    const StoreStatus st = s.runs().releaseHeldUpload(
                        r, 9000, "a copy", vwtest::sameChangesJudge(r), b, copied, holder);
                    if (st != StoreStatus::Ok || copied) ++failed;
                    ++judged;
                }
            return;
        }
        VerifiedReplay r = replay(i, "P" + std::to_string(i), 5000 + i);
        r.pathDigest = hashOf(200 + i);
        r.fingerprints = {static_cast<uint64_t>(1000 + i)};
        r.keyChanges = {static_cast<uint8_t>(1000 + i)};
        bool b = false, h = false, copied = true;
        RunHolder holder;
        if (s.runs().holdWhileLevelUnfilled(r, 20, h) != StoreStatus::Ok) ++failed;
        if (h)
            ++held;
        else if (s.runs().addVerifiedUnlessCopied(r, 20, "a copy", vwtest::sameChangesJudge(r), b, copied,
                                                  holder) != StoreStatus::Ok ||
                 copied)
            ++failed;
    });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(judged.load(), held.load());
    std::vector<UnprintedRun> ready;
    ASSERT_EQ(stores[1]->runs().heldUploadsReady(100, {}, ready), StoreStatus::Ok);
    EXPECT_TRUE(ready.empty()) << "an upload left held";
    std::vector<StoredScore> scores;
    ASSERT_EQ(stores[1]->runs().bestScores(hashOf(7), 100, scores), StoreStatus::Ok);
    EXPECT_EQ(scores.size(), static_cast<size_t>(n + 1));
}

// One upload held at once through both stores (two instances verifying the
// same file while its level is not filled in): neither fails, and it is held
// once.
TEST_P(TwoStoresTest, OneUploadHeldAtOnceThroughBothIsHeldOnceAndNeitherFails) {
    for (const char* key : {"OWNER", "P"})
        ASSERT_EQ(stores[0]->accounts().createAccount(account(key, key[0]), "", 10), StoreStatus::Ok);
    bool best = false;
    ASSERT_EQ(stores[0]->runs().addVerifiedReplay(replay(0, "OWNER", 5000), 10, best), StoreStatus::Ok);
    const int uploads = 12;
    std::atomic<int> failed{0};
    for (int u = 1; u <= uploads; ++u) {
        const VerifiedReplay r = replay(u, "P", 4000 + u);
        race(6, [&](ScoreStore& s, int) {
            bool held = false;
            if (s.runs().holdWhileLevelUnfilled(r, 20, held) != StoreStatus::Ok) ++failed;
        });
    }
    EXPECT_EQ(failed.load(), 0);
    ASSERT_EQ(stores[0]->runs().setRunFingerprints(hashOf(1000), hashOf(200), {1}, {1, 5}), StoreStatus::Ok);
    std::vector<UnprintedRun> ready;
    ASSERT_EQ(stores[1]->runs().heldUploadsReady(100, {}, ready), StoreStatus::Ok);
    ASSERT_EQ(ready.size(), static_cast<size_t>(uploads));
    for (int u = 1; u <= uploads; ++u) EXPECT_EQ(ready[static_cast<size_t>(u - 1)].replayHash, hashOf(1000 + u));
}

// An upload's judgement holds up no other write of its level: while the
// judge is at work (here it waits until the other write is done), another
// upload is stored, the fill fills in a run, or a held upload is listed (in
// the place it was taken, before the judged upload's), and the upload is then
// judged against what they stored as if judged after them.
TEST_P(TwoStoresTest, WhileAnUploadIsJudgedItsLevelTakesOtherWritesAndTheJudgementSeesThem) {
    enum Meanwhile { Uploaded, FilledIn, Listed };
    struct Case {
        const char* meanwhile;
        Meanwhile how;
    };
    const Case cases[] = {{"another upload of the level", Uploaded},
                          {"the fill of a run of the level", FilledIn},
                          {"a held upload of the level listed", Listed}};
    const std::vector<uint8_t> changes = {1, 77, 0, 30};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        const std::string judged = "J" + std::to_string(n), other = "O" + std::to_string(n);
        ASSERT_EQ(stores[0]->accounts().createAccount(account(judged, 10 + 2 * n), "", 10), StoreStatus::Ok);
        ASSERT_EQ(stores[0]->accounts().createAccount(account(other, 11 + 2 * n), "", 10), StoreStatus::Ok);
        VerifiedReplay mine = replay(10 + 2 * n, judged, 5000);
        mine.levelHash = hashOf(50 + n);
        mine.pathDigest = hashOf(300 + 2 * n);
        mine.keyChanges = changes;
        VerifiedReplay theirs = replay(11 + 2 * n, other, 4000);
        theirs.levelHash = mine.levelHash;
        theirs.pathDigest = hashOf(301 + 2 * n);
        theirs.keyChanges = changes;
        // A run of a third player, so that the level holds one to judge against.
        const std::string third = "T" + std::to_string(n);
        ASSERT_EQ(stores[0]->accounts().createAccount(account(third, 60 + n), "", 10), StoreStatus::Ok);
        VerifiedReplay theirsToo = replay(60 + n, third, 4500);
        theirsToo.levelHash = mine.levelHash;
        theirsToo.pathDigest = hashOf(400 + n);
        theirsToo.keyChanges = {4, 9};
        bool best = false, cp = false;
        RunHolder h;
        ASSERT_EQ(stores[0]->runs().addVerifiedUnlessCopied(theirsToo, 5, "a copy", CopyJudge(), best, cp, h),
                  StoreStatus::Ok);
        if (c.how == FilledIn)
            ASSERT_EQ(stores[0]->runs().addVerifiedReplay(theirs, 10, best), StoreStatus::Ok);
        if (c.how == Listed) {
            // Held while a fourth player's run is not filled in, which is then filled in.
            const std::string fourth = "U" + std::to_string(n);
            ASSERT_EQ(stores[0]->accounts().createAccount(account(fourth, 80 + n), "", 10), StoreStatus::Ok);
            VerifiedReplay unfilled = replay(80 + n, fourth, 4800);
            unfilled.levelHash = mine.levelHash;
            unfilled.pathDigest = hashOf(500 + n);
            ASSERT_EQ(stores[0]->runs().addVerifiedReplay(unfilled, 8, best), StoreStatus::Ok);
            bool held = false;
            ASSERT_EQ(stores[0]->runs().holdWhileLevelUnfilled(theirs, 12, held), StoreStatus::Ok);
            ASSERT_TRUE(held);
            ASSERT_EQ(
                stores[0]->runs().setRunFingerprints(unfilled.replayHash, unfilled.pathDigest, {2}, {5, 9}),
                StoreStatus::Ok);
        }
        ++n;

        std::mutex lock;
        std::condition_variable changed;
        bool judging = false, otherDone = false, gaveUp = false, finished = false;
        const CopyJudge same = vwtest::sameChangesJudge(mine);
        int calls = 0;
        const CopyJudge waiting = [&](const std::vector<HeldRun>& held) {
            if (calls++ == 0) {
                std::unique_lock<std::mutex> guard(lock);
                judging = true;
                changed.notify_all();
                // Only a judgement that holds the other write up ever waits
                // this long: the test then fails rather than hangs.
                if (!changed.wait_for(guard, std::chrono::seconds(20), [&] { return otherDone; })) gaveUp = true;
            }
            return same(held);
        };
        StoreStatus judgedStatus = StoreStatus::Failed;
        bool copied = false;
        RunHolder holder;
        std::thread upload([&] {
            judgedStatus =
                stores[0]->runs().addVerifiedUnlessCopied(mine, 30, "a copy", waiting, best, copied, holder);
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return judging || finished; });
            if (!judging) {
                guard.unlock();
                upload.join();
                FAIL() << "the judge was never asked";
            }
        }
        StoreStatus otherStatus;
        if (c.how == FilledIn) {
            otherStatus = stores[0]->runs().setRunFingerprints(theirs.replayHash, theirs.pathDigest, {1},
                                                               theirs.keyChanges);
        } else if (c.how == Listed) {
            bool b = false;
            otherStatus = stores[0]->runs().releaseHeldUpload(theirs, 9000, "a copy",
                                                              vwtest::sameChangesJudge(theirs), b, cp, h);
        } else {
            bool b = false;
            otherStatus = stores[0]->runs().addVerifiedUnlessCopied(
                theirs, 20, "a copy", vwtest::sameChangesJudge(theirs), b, cp, h);
        }
        bool doneWhileJudging;
        {
            std::lock_guard<std::mutex> guard(lock);
            doneWhileJudging = !gaveUp;
            otherDone = true;
            changed.notify_all();
        }
        upload.join();
        EXPECT_EQ(otherStatus, StoreStatus::Ok);
        EXPECT_TRUE(doneWhileJudging) << "the other write waited for the judgement";
        EXPECT_EQ(judgedStatus, StoreStatus::Ok);
        EXPECT_TRUE(copied) << "judged without the run stored meanwhile";
        EXPECT_EQ(holder.nameKey, other);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoStoresTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

class MigrationTest : public vwtest::TempDirTest, public ::testing::WithParamInterface<StoreKind> {
protected:
    // Runs one statement on the test's database, as a tool of the operator's
    // would, outside any store.
    bool run(const std::string& sql) {
        if (GetParam() == StoreKind::Postgres) return db.admin(sql);
        sqlite3* lite = nullptr;
        bool ok = sqlite3_open(db.sqlitePath().c_str(), &lite) == SQLITE_OK &&
                  sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(lite);
        return ok;
    }
    // Ann's account, as an older schema stored it.
    void addAnn() {
        ASSERT_TRUE(
            run("INSERT INTO accounts VALUES ('ANN', '" + hashOf(3).getString() + "', 'h', 100, 0, 0, 0, -1, -1, 10)"));
    }
    // Ann's verified run `replay` of level 07 along `path`, its bytes (01 02)
    // held; `printsState` its fingerprints_state, or null before the column.
    void annHolds(const MD5Hash& replay, const MD5Hash& path, const char* printsState) {
        const std::string bytes = GetParam() == StoreKind::Postgres ? "'\\x0102'::BYTEA" : "x'0102'";
        ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, uploaded_at,"
                        " path_digest" +
                        std::string(printsState ? ", fingerprints_state" : "") + ") VALUES ('" +
                        replay.getString() + "', 'ANN', '" + hashOf(7).getString() + "', 5000, 1, 20, '" +
                        path.getString() + "'" + (printsState ? std::string(", ") + printsState : "") + ")"));
        ASSERT_TRUE(run("INSERT INTO replay_files VALUES ('" + replay.getString() + "', " + bytes + ")"));
    }
    // The store opened on the older schema: the runs it has yet to print.
    std::vector<UnprintedRun> unprintedOnOpening(std::unique_ptr<ScoreStore>& store) {
        std::string error;
        store = db.open(error);
        std::vector<UnprintedRun> runs;
        EXPECT_TRUE(store) << error;
        if (store) EXPECT_EQ(store->runs().runsWithoutFingerprints(10, runs), StoreStatus::Ok);
        return runs;
    }
    // A new account `key` uploads run `replay` of level 07 in second `now`,
    // checked for copies as the service stores it.
    static void uploadAsNewAccount(ScoreStore& store, const std::string& key, int guid, const MD5Hash& replay,
                                   int timeMs, const MD5Hash& path, uint64_t fingerprint, int64_t now,
                                   bool& best, bool& copied, RunHolder& holder,
                                   std::shared_ptr<std::vector<HeldRun>> shown = nullptr) {
        StoredAccount a;
        a.nameKey = key;
        a.playerGUID = hashOf(guid);
        a.passwordHash = "h";
        ASSERT_EQ(store.accounts().createAccount(a, "", now), StoreStatus::Ok);
        VerifiedReplay r;
        r.replayHash = replay;
        r.levelHash = hashOf(7);
        r.nameKey = key;
        r.timeMs = timeMs;
        r.pathDigest = path;
        r.fingerprints = {fingerprint};
        r.keyChanges = {static_cast<uint8_t>(fingerprint)};
        ASSERT_EQ(store.runs().addVerifiedUnlessCopied(r, now, "a copy", vwtest::sameChangesJudge(r, shown),
                                                       best, copied, holder),
                  StoreStatus::Ok);
    }
    // The schema as `version` left it, on the test's database.
    void schemaUpTo(int version) {
        ASSERT_TRUE(run(SCHEMA_MIGRATIONS_TABLE));
        const std::vector<SchemaMigration>& all =
            GetParam() == StoreKind::Postgres ? postgresMigrations() : sqliteMigrations();
        for (const SchemaMigration& m : all) {
            if (m.version > version) break;
            for (const char* sql : m.statements) ASSERT_TRUE(run(sql)) << sql;
            ASSERT_TRUE(run("INSERT INTO schema_migrations (version, name, applied_at) VALUES (" +
                            std::to_string(m.version) + ", 'old', 0)"));
        }
    }
    vwtest::TestDatabase db;
};

TEST_P(MigrationTest, TokensOfAnOlderSchemaKeepTheirOrder) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    // The schema as the first version left it, with three tokens of one
    // account: two made in one second, one earlier.
    const SchemaMigration& first =
        (GetParam() == StoreKind::Postgres ? postgresMigrations() : sqliteMigrations()).front();
    ASSERT_EQ(first.version, 1);
    ASSERT_TRUE(run(SCHEMA_MIGRATIONS_TABLE));
    for (const char* sql : first.statements) ASSERT_TRUE(run(sql)) << sql;
    ASSERT_TRUE(run("INSERT INTO schema_migrations (version, name, applied_at) VALUES (1, 'first', 0)"));
    ASSERT_TRUE(run("INSERT INTO accounts VALUES ('BOB', '01', 'h', 100, 0, 0, 0, -1, -1, 10)"));
    ASSERT_TRUE(run("INSERT INTO tokens VALUES ('B', 'BOB', 100), ('A', 'BOB', 100), ('Z', 'BOB', 50)"));
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    EXPECT_GE(vwtest::TestDatabase::schemaVersion(*store), 2);
    ASSERT_EQ(store->accounts().addToken("BOB", "NEW", 100, 3), StoreStatus::Ok);
    StoredAccount a;
    EXPECT_EQ(store->accounts().accountOfToken("Z", a), StoreStatus::NotFound) << "the oldest goes";
    for (const char* kept : {"A", "B", "NEW"})
        EXPECT_EQ(store->accounts().accountOfToken(kept, a), StoreStatus::Ok) << kept;
}

TEST_P(MigrationTest, RunsOfAnOlderSchemaAwaitTheirFingerprintsAndTheirPathsStillHold) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    // The schema as the third version left it, with Ann's best run of level
    // 07 (its bytes held) and the path it was verified with.
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(3));
    ASSERT_NO_FATAL_FAILURE(addAnn());
    ASSERT_NO_FATAL_FAILURE(annHolds(hashOf(1), hashOf(2), nullptr));
    ASSERT_TRUE(run("INSERT INTO scores VALUES ('" + hashOf(7).getString() + "', 'ANN', 5000, '" +
                    hashOf(1).getString() + "', 20)"));
    std::unique_ptr<ScoreStore> store;
    const std::vector<UnprintedRun> runs = unprintedOnOpening(store);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].replayHash, hashOf(1));
    EXPECT_EQ(runs[0].bytes, (std::vector<uint8_t>{1, 2}));
    // Before it is filled in, its path still tells a copy.
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_NO_FATAL_FAILURE(uploadAsNewAccount(*store, "BOB", 4, hashOf(5), 4000, hashOf(2), 11, 40, best, copied, holder));
    EXPECT_TRUE(copied);
    EXPECT_EQ(holder.replayHash, hashOf(1));
}

// Runs stored before their key changes were kept, printed or not, are played
// again for them; until then each is shown to the copy rule by its path only.
TEST_P(MigrationTest, RunsStoredBeforeKeyChangesWereKeptAwaitThemAgain) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(5));
    ASSERT_NO_FATAL_FAILURE(addAnn());
    ASSERT_NO_FATAL_FAILURE(annHolds(hashOf(1), hashOf(11), "0"));  // stored with no prints
    ASSERT_NO_FATAL_FAILURE(annHolds(hashOf(2), hashOf(12), "1"));  // stored with its prints
    std::unique_ptr<ScoreStore> store;
    const std::vector<UnprintedRun> runs = unprintedOnOpening(store);
    ASSERT_EQ(runs.size(), 2u);
    auto shown = std::make_shared<std::vector<HeldRun>>();
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_NO_FATAL_FAILURE(
        uploadAsNewAccount(*store, "BOB", 4, hashOf(5), 4000, hashOf(12), 3, 40, best, copied, holder, shown));
    ASSERT_EQ(shown->size(), 1u) << "the other not filled in and of another path";
    EXPECT_FALSE((*shown)[0].changesKnown);
    EXPECT_TRUE((*shown)[0].samePath);
    EXPECT_TRUE(copied);
    EXPECT_EQ(holder.replayHash, hashOf(2));
}

// Runs whose key changes were read from the keys held are played again for
// what the ship acted on: until then they are shown to the copy rule by their
// path only, as a run never filled in is.
TEST_P(MigrationTest, KeyChangesReadFromHeldKeysAreReadAgain) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(11));
    ASSERT_NO_FATAL_FAILURE(addAnn());
    ASSERT_NO_FATAL_FAILURE(annHolds(hashOf(1), hashOf(11), "1"));
    ASSERT_TRUE(run(std::string("UPDATE replays SET key_changes = ") +
                    (GetParam() == StoreKind::Postgres ? "'\\x0305'::BYTEA" : "x'0305'")));
    std::unique_ptr<ScoreStore> store;
    const std::vector<UnprintedRun> runs = unprintedOnOpening(store);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].replayHash, hashOf(1));
    auto shown = std::make_shared<std::vector<HeldRun>>();
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_NO_FATAL_FAILURE(
        uploadAsNewAccount(*store, "BOB", 4, hashOf(5), 4000, hashOf(12), 3, 40, best, copied, holder, shown));
    for (const HeldRun& h : *shown) EXPECT_FALSE(h.changesKnown) << "the old reading is judged by no upload";
    EXPECT_FALSE(copied);
}

// The scores of an older schema keep the order they were listed in (by
// second, then by identity), and an upload taken after the upgrade comes
// after every one of them on a tie.
TEST_P(MigrationTest, TiesOfAnOlderSchemaKeepTheirOrderAndLaterUploadsComeAfter) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(5));
    // Level 07 at 5000 ms: replays 3 and 1 in second 20, 2 in second 10;
    // level 08: replay 4.
    const struct {
        int replay;
        const char* key;
        int level, guid, at;
    } held[] = {{3, "ANN", 7, 30, 20}, {1, "BOB", 7, 31, 20}, {2, "CARA", 7, 32, 10}, {4, "DAN", 8, 33, 5}};
    for (const auto& h : held) {
        ASSERT_TRUE(run(std::string("INSERT INTO accounts VALUES ('") + h.key + "', '" + hashOf(h.guid).getString() +
                        "', 'h', 100, 0, 0, 0, -1, -1, 10)"));
        const std::string id = hashOf(h.replay).getString(), level = hashOf(h.level).getString();
        ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, uploaded_at,"
                        " path_digest, fingerprints_state) VALUES ('" + id + "', '" + h.key + "', '" + level +
                        "', 5000, 1, " + std::to_string(h.at) + ", '" + id + "', 1)"));
        ASSERT_TRUE(run("INSERT INTO scores VALUES ('" + level + "', '" + h.key + "', 5000, '" + id + "', " +
                        std::to_string(h.at) + ")"));
    }
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    // The lowest identity, and the earliest second.
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_NO_FATAL_FAILURE(uploadAsNewAccount(*store, "EVE", 34, hashOf(0), 5000, hashOf(90), 90, 1, best, copied, holder));
    ASSERT_TRUE(best);
    std::vector<StoredScore> scores;
    ASSERT_EQ(store->runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    std::vector<MD5Hash> ids;
    for (const StoredScore& s : scores) ids.push_back(s.replayHash);
    EXPECT_EQ(ids, (std::vector<MD5Hash>{hashOf(2), hashOf(1), hashOf(3), hashOf(0)}));
    ASSERT_EQ(store->runs().bestScores(hashOf(8), 10, scores), StoreStatus::Ok);
    EXPECT_EQ(scores.size(), 1u) << "every row kept";
}

// The throttle rows an older schema kept did not say when their window ends:
// the upgrade gives each a day from its start, the longest any counter has.
// A counter still in its day counts on (an upgrade lifts no login throttle
// and no budget); only one older than a day is taken away.
TEST_P(MigrationTest, ThrottleRowsOfAnOlderSchemaCountOnThroughTheirDay) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(8));
    const int64_t now = 1000000, day = 86400;
    const struct {
        const char* key;
        int64_t count, start, after;  // `after`: its count once the store counted another key now
    } rows[] = {
        {"login-failures:ANN", 5, now - 3600, 5},
        {"accounts-from:10.0.0.1", 3, now - day, 3},  // the last second of its day
        {"refused:BOB", 9, now - day - 1, 0},
    };
    for (const auto& r : rows)
        ASSERT_TRUE(run("INSERT INTO throttles (throttle_key, event_count, window_start, last_at) VALUES ('" +
                        std::string(r.key) + "', " + std::to_string(r.count) + ", " + std::to_string(r.start) +
                        ", " + std::to_string(r.start) + ")"));
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    ThrottleState t;
    ASSERT_EQ(store->throttles().bumpThrottle("login-failures:CARA", now, 3600, t), StoreStatus::Ok);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_EQ(store->throttles().readThrottle(r.key, t), StoreStatus::Ok);
        EXPECT_EQ(t.count, r.after);
    }
    ASSERT_EQ(store->throttles().bumpThrottle("login-failures:ANN", now, 3600, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 6) << "its window goes on";
    EXPECT_EQ(db.rows("throttles"), 3);
}

// A database as the release before this one left it: Ann's run of level 07
// and Bob's, taken after it with the same key changes (a copy its rule let
// through), both filled in and listed, Bob's first. Once upgraded, the fill
// plays both again and judges them in the order they were taken: Bob's is
// refused, with the run it copies kept for the operator.
TEST_P(MigrationTest, ACopyTheReleaseBeforeListedIsRefusedByTheFillOnceUpgraded) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(10));
    const std::vector<uint8_t> changes = vwtest::longRunChanges(5);
    const auto blob = [&](const std::vector<uint8_t>& bytes) {
        std::string hex;
        for (uint8_t b : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            hex += two;
        }
        return GetParam() == StoreKind::Postgres ? "'\\x" + hex + "'::BYTEA" : "x'" + hex + "'";
    };
    const std::string level = hashOf(7).getString();
    const struct {
        const char* key;
        int guid, replay, timeMs;
    } held[] = {{"ANN", 30, 1, 5000}, {"BOB", 31, 2, 4900}};
    for (const auto& h : held) {
        const std::string id = hashOf(h.replay).getString(), place = std::to_string(h.replay);
        ASSERT_TRUE(run(std::string("INSERT INTO accounts VALUES ('") + h.key + "', '" + hashOf(h.guid).getString() +
                        "', 'h', 100, 0, 0, 0, -1, -1, 10)"));
        ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, uploaded_at,"
                        " path_digest, fingerprints_state, taken_order, key_changes) VALUES ('" + id + "', '" +
                        h.key + "', '" + level + "', " + std::to_string(h.timeMs) + ", 1, 20, '" + id + "', 1, " +
                        place + ", " + blob(changes) + ")"));
        ASSERT_TRUE(run("INSERT INTO replay_files VALUES ('" + id + "', " +
                        blob({static_cast<uint8_t>(h.replay)}) + ")"));
        ASSERT_TRUE(run("INSERT INTO scores (level_hash, name_key, time_ms, replay_hash, achieved_at, taken_order)"
                        " VALUES ('" + level + "', '" + h.key + "', " + std::to_string(h.timeMs) + ", '" + id +
                        "', 20, " + place + ")"));
    }
    ASSERT_TRUE(run("INSERT INTO level_uploads (level_hash, last_at, taken_count) VALUES ('" + level + "', 20, 2)"));
    std::unique_ptr<ScoreStore> store;
    ASSERT_EQ(unprintedOnOpening(store).size(), 2u) << "both to be played and judged again";
    const auto standIn = [&](const std::vector<uint8_t>& bytes) {
        VerifyResult v;
        v.outcome = VerifyOutcome::Verified;
        v.replayHash = hashOf(bytes.at(0));
        v.levelHash = hashOf(7);
        v.timeMs = bytes[0] == 1 ? 5000 : 4900;
        v.pathDigest = v.replayHash;
        v.fingerprints = {bytes[0]};
        v.keyChanges = changes;
        return v;
    };
    FingerprintBackfill fill(
        store->runs(), store->throttles(), standIn, [] { return int64_t{100}; }, [](const std::string&) {});
    std::atomic<bool> stop{false};
    const FingerprintBackfill::Outcome o = fill.run(stop);
    EXPECT_EQ(o.filled, 1);
    EXPECT_EQ(o.refused, 1);
    std::vector<StoredScore> scores;
    ASSERT_EQ(store->runs().bestScores(hashOf(7), 10, scores), StoreStatus::Ok);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].replayHash, hashOf(1));
    std::vector<RefusedCopy> copies;
    ASSERT_EQ(store->runs().refusedCopies(0, nullptr, 10, copies), StoreStatus::Ok);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].replayHash, hashOf(2));
    EXPECT_EQ(copies[0].nameKey, "BOB");
    EXPECT_EQ(copies[0].source.replayHash, hashOf(1));
    EXPECT_EQ(copies[0].source.nameKey, "ANN");
}

// The prints an older schema kept of every run go at the upgrade; a best its
// player superseded keeps what the copy rule reads, and a copy of it is
// still refused.
TEST_P(MigrationTest, PrintsOfAnOlderSchemaGoAndACopyOfASupersededBestIsStillRefused) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(13));
    ASSERT_NO_FATAL_FAILURE(addAnn());
    ASSERT_NO_FATAL_FAILURE(annHolds(hashOf(1), hashOf(11), "1"));
    ASSERT_NO_FATAL_FAILURE(annHolds(hashOf(2), hashOf(12), "1"));
    // Her first best, superseded by the second: its bytes gone, its prints kept.
    ASSERT_TRUE(run("DELETE FROM replay_files WHERE replay_hash = '" + hashOf(1).getString() + "'"));
    for (int r : {1, 2})
        ASSERT_TRUE(run("UPDATE replays SET taken_order = " + std::to_string(r) + ", key_changes = " +
                        (GetParam() == StoreKind::Postgres ? "'\\x0" : "x'0") + std::to_string(r) +
                        (GetParam() == StoreKind::Postgres ? "'::BYTEA" : "'") + " WHERE replay_hash = '" +
                        hashOf(r).getString() + "'"));
    for (int run_ : {1, 2})
        for (int print : {1, 2, 3})
            ASSERT_TRUE(run("INSERT INTO run_fingerprints VALUES ('" + hashOf(7).getString() + "', " +
                            std::to_string(10 * run_ + print) + ", '" + hashOf(run_).getString() + "')"));
    ASSERT_EQ(db.rows("run_fingerprints"), 6);
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(db.rows("run_fingerprints"), -1) << "no such table";
    EXPECT_EQ(db.rows("replays"), 2);
    bool best = false, copied = false;
    RunHolder holder;
    ASSERT_NO_FATAL_FAILURE(
        uploadAsNewAccount(*store, "BOB", 4, hashOf(5), 4000, hashOf(99), 1, 40, best, copied, holder));
    EXPECT_TRUE(copied) << "by its key changes";
    EXPECT_EQ(holder.replayHash, hashOf(1));
}

// A database that kept every superseded best: once upgraded, each player
// keeps on each level his best and the 8 newest of the bests it superseded,
// as a new best leaves them; the oldest go, also where an older one is the
// faster (Cat's first, faster than her best: a best of hers refused since).
TEST_P(MigrationTest, SupersededBestsOfAnOlderSchemaPastTheCapGo) {
    const int kept = 8;  // the upgrade's own number, whatever RunStore's is now
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(15));
    // On level 07, Ann's best and kept + 3 bests it superseded, Bob's best
    // and `kept`, Cat's best and kept + 1, the oldest the fastest; on level
    // 08, Ann's best and 2.
    const struct {
        const char* key;
        int guid, level, superseded, firstReplay, oldestTime;
    } players[] = {{"ANN", 30, 7, kept + 3, 100, 0},
                   {"BOB", 31, 7, kept, 200, 0},
                   {"CAT", 32, 7, kept + 1, 400, 30000},
                   {"ANN", 30, 8, 2, 300, 0}};
    std::vector<MD5Hash> stay, go;
    std::map<std::string, bool> made;
    int place = 0;
    for (const auto& p : players) {
        if (!made[p.key])
            ASSERT_TRUE(run(std::string("INSERT INTO accounts VALUES ('") + p.key + "', '" +
                            hashOf(p.guid).getString() + "', 'h', 100, 0, 0, 0, -1, -1, 10)"));
        made[p.key] = true;
        const std::string level = hashOf(p.level).getString();
        // Superseded first, the slowest first; the best last.
        for (int i = 0; i <= p.superseded; ++i) {
            const std::string id = hashOf(p.firstReplay + i).getString(),
                              time = std::to_string(i == 0 && p.oldestTime ? p.oldestTime : 60000 - 1000 * i);
            ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, uploaded_at,"
                            " path_digest, fingerprints_state, taken_order) VALUES ('" + id + "', '" + p.key +
                            "', '" + level + "', " + time + ", 1, 20, '" + id + "', 0, " +
                            std::to_string(++place) + ")"));
            (i < p.superseded - kept ? go : stay).push_back(hashOf(p.firstReplay + i));
        }
        const std::string best = hashOf(p.firstReplay + p.superseded).getString();
        ASSERT_TRUE(run("INSERT INTO replay_files VALUES ('" + best + "', " +
                        (GetParam() == StoreKind::Postgres ? "'\\x0102'::BYTEA" : "x'0102'") + ")"));
        ASSERT_TRUE(run("INSERT INTO scores (level_hash, name_key, time_ms, replay_hash, achieved_at, taken_order)"
                        " VALUES ('" + level + "', '" + p.key + "', " +
                        std::to_string(60000 - 1000 * p.superseded) + ", '" + best + "', 20, " +
                        std::to_string(place) + ")"));
    }
    ASSERT_EQ(go.size(), 4u);
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(db.rows("replays"), static_cast<long long>(stay.size()));
    std::vector<bool> held;
    ASSERT_EQ(store->runs().replaysHeld(stay, held), StoreStatus::Ok);
    EXPECT_EQ(held, std::vector<bool>(stay.size(), true));
    ASSERT_EQ(store->runs().replaysHeld(go, held), StoreStatus::Ok);
    EXPECT_EQ(held, std::vector<bool>(go.size(), false));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(store->runs().replayBytes(hashOf(100 + kept + 3), bytes), StoreStatus::Ok)
        << "her best is served";
}

// A copy refused by a release that kept every refusal for good goes a week
// after it was refused once upgraded, as one refused since does (the upgrade
// that gave the other refusals their hour left the copies for their prints,
// gone since).
TEST_P(MigrationTest, CopiesRefusedByAnOlderSchemaGoAWeekAfter) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(12));
    ASSERT_NO_FATAL_FAILURE(addAnn());
    const int64_t refusedAt = 1000;
    ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, state, reason, uploaded_at, copies_replay,"
                    " copies_name_key) VALUES ('" + hashOf(2).getString() + "', 'ANN', 2, 'a copy', " +
                    std::to_string(refusedAt) + ", '" + hashOf(1).getString() + "', 'BOB')"));
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    const int64_t week = 604800;  // the upgrade's own week, whatever RunStore's is now
    int next = 10;
    for (const int64_t at : {refusedAt + week, refusedAt + week + 1}) {
        SCOPED_TRACE(at);
        // A write that removes the rows past their time.
        ASSERT_EQ(store->runs().addRefusedReplay(hashOf(next++), "ANN", "time mismatch", at, "127.0.0.1"),
                  StoreStatus::Ok);
        std::vector<bool> held;
        ASSERT_EQ(store->runs().replaysHeld({hashOf(2)}, held), StoreStatus::Ok);
        EXPECT_EQ(held[0], at == refusedAt + week);
    }
}

// The rows kept for a while by an older schema count, once upgraded, as the
// server's own (no address was kept with them): in all, and past the bound
// the oldest of them go first while they are the most any address holds.
TEST_P(MigrationTest, RowsKeptForAWhileByAnOlderSchemaCountTowardsTheBound) {
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    ASSERT_NO_FATAL_FAILURE(schemaUpTo(18));
    ASSERT_NO_FATAL_FAILURE(addAnn());
    ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, state, reason, uploaded_at, kept_until) VALUES ('" +
                    hashOf(2).getString() + "', 'ANN', 2, 'time mismatch', 1000, 4600)"));
    ASSERT_TRUE(run("INSERT INTO replays (replay_hash, name_key, state, reason, uploaded_at, copies_replay,"
                    " copies_name_key, kept_until) VALUES ('" + hashOf(3).getString() +
                    "', 'ANN', 2, 'a copy', 1001, '" + hashOf(1).getString() + "', 'BOB', 605801)"));
    std::unique_ptr<ScoreStore> store = db.open(error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(db.rows("kept_total WHERE row_count = 2"), 1);
    EXPECT_EQ(db.rows("kept_rows WHERE kept_by = '' AND row_count = 2"), 1);
    ASSERT_EQ(store->runs().boundKeptRows(2), StoreStatus::Ok);
    ASSERT_EQ(store->runs().addRefusedReplay(hashOf(4), "ANN", "time mismatch", 1002, "127.0.0.2"),
              StoreStatus::Ok);
    std::vector<bool> held;
    ASSERT_EQ(store->runs().replaysHeld({hashOf(2), hashOf(3), hashOf(4)}, held), StoreStatus::Ok);
    EXPECT_EQ(held, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(db.rows("kept_total WHERE row_count = 2"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, MigrationTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         vwtest::storeKindName);

class PgStoreTest : public vwtest::TempDirTest {};

// A libpq connection of the test's own, to hold locks while a store works.
class AdminSession {
public:
    explicit AdminSession(const vwtest::TestDatabase& db) : conn(PQconnectdb(db.url().c_str())) {}
    ~AdminSession() { PQfinish(conn); }
    AdminSession(const AdminSession&) = delete;
    AdminSession& operator=(const AdminSession&) = delete;
    bool run(const std::string& sql) {
        PGresult* r = PQexec(conn, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
        PQclear(r);
        return ok;
    }
    // Whether any other session of the cluster waits for a lock, polled until
    // one does (or a generous bound passes).
    bool someoneWaitsForALock() {
        for (int i = 0; i < 20000; ++i) {
            PGresult* r = PQexec(conn, "SELECT 1 FROM pg_locks WHERE NOT granted AND pid <> pg_backend_pid()");
            const bool waits = PQntuples(r) > 0;
            PQclear(r);
            if (waits) return true;
            std::this_thread::yield();
        }
        return false;
    }

private:
    PGconn* conn;
};

TEST_F(PgStoreTest, AWriteTheDatabaseAbortsToSettleARaceIsRunAgain) {
    vwtest::TestDatabase db;
    std::string error;
    ASSERT_TRUE(db.create(StoreKind::Postgres, tempDir(), error)) << error;
    // Under serializable transactions a write that meets a row changed since
    // its snapshot is aborted by the database (SQLSTATE 40001), whether it is
    // one statement or many: the store must run it again.
    PgScoreStore store;
    ASSERT_EQ(store.open(db.url() + "%20-cdefault_transaction_isolation%3Dserializable", error), 0) << error;
    ThrottleState t;
    ASSERT_EQ(store.throttles().bumpThrottle("k", 100, 1000, t), StoreStatus::Ok);
    AdminSession other(db);
    ASSERT_TRUE(other.run("BEGIN"));
    ASSERT_TRUE(other.run("UPDATE throttles SET last_at = 101 WHERE throttle_key = 'k'"));
    StoreStatus bumped = StoreStatus::Failed;
    std::thread writer([&] { bumped = store.throttles().bumpThrottle("k", 102, 1000, t); });
    // The store's write waits on the row; committing the other change aborts it.
    EXPECT_TRUE(other.someoneWaitsForALock());
    ASSERT_TRUE(other.run("COMMIT"));
    writer.join();
    EXPECT_EQ(bumped, StoreStatus::Ok);
    ASSERT_EQ(store.throttles().readThrottle("k", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.lastAt, 102);
}

TEST_F(PgStoreTest, ACommitTheDatabaseRefusesIsAFailureWithNothingApplied) {
    vwtest::TestDatabase db;
    std::string error;
    ASSERT_TRUE(db.create(StoreKind::Postgres, tempDir(), error)) << error;
    PgScoreStore store;
    ASSERT_EQ(store.open(db.url(), error), 0) << error;
    // A check the database makes only at COMMIT refuses every new throttle.
    ASSERT_TRUE(db.admin("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
                         " $$BEGIN RAISE EXCEPTION 'refused at commit'; END$$"));
    ASSERT_TRUE(db.admin("CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON throttles"
                         " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse()"));
    bool charged = true;
    EXPECT_EQ(store.throttles().chargeThrottle("k", 1, 10, 100, 60, charged), StoreStatus::Failed);
    ThrottleState t;
    EXPECT_EQ(store.throttles().bumpThrottle("k", 100, 60, t), StoreStatus::Failed);
    ASSERT_EQ(store.throttles().readThrottle("k", t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 0) << "nothing applied";
}

TEST_F(PgStoreTest, ACommitAfterAFailedStatementIsAFailure) {
    vwtest::TestDatabase db;
    std::string error;
    ASSERT_TRUE(db.create(StoreKind::Postgres, tempDir(), error)) << error;
    ASSERT_TRUE(db.admin("CREATE TABLE t (v BIGINT)"));
    std::vector<std::string> lines;
    std::unique_ptr<PgConnection> c =
        PgConnection::open(db.url(), [&](const std::string& l) { lines.push_back(l); }, error);
    ASSERT_TRUE(c) << error;
    // PostgreSQL answers COMMIT of an aborted transaction with success (its
    // tag says ROLLBACK): nothing was applied, and the commit must say so.
    ASSERT_TRUE(c->begin());
    EXPECT_TRUE(c->run("INSERT INTO t (v) VALUES (1)"));
    EXPECT_FALSE(c->run("INSERT INTO no_such_table (v) VALUES (1)"));
    EXPECT_FALSE(c->commit());
    EXPECT_TRUE(c->rollback());
    SqlRows rows;
    ASSERT_TRUE(c->run("SELECT COUNT(*) FROM t", SqlParams(), &rows));
    EXPECT_EQ(rows.integer(0, 0), 0);
    EXPECT_TRUE(c->reusable());
}

TEST_F(PgStoreTest, ACallAfterTheDatabaseDroppedItsConnectionsWorksAgainAndTheLogSaysSoOnOneLine) {
    vwtest::TestDatabase db;
    std::string error;
    ASSERT_TRUE(db.create(StoreKind::Postgres, tempDir(), error)) << error;
    std::mutex lock;
    std::vector<std::string> lines;
    PgScoreStore store([&](const std::string& l) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(l);
    });
    // A name of its own, so only this store's connections are dropped.
    const std::string app = "vwdrop" + std::to_string(getpid());
    ASSERT_EQ(store.open(db.url() + "&application_name=" + app, error), 0) << error;
    StoredAccount a;
    a.nameKey = "BOB";
    a.playerGUID = hashOf(1);
    a.passwordHash = "h";
    ASSERT_EQ(store.accounts().createAccount(a, "", 1), StoreStatus::Ok);
    // Dropped, and waited for until it is gone.
    ASSERT_TRUE(db.admin("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = '" +
                         app + "'"));
    // The first call finds its connection gone; none after it does.
    StoredAccount got;
    EXPECT_EQ(store.accounts().findAccount("BOB", got), StoreStatus::Failed);
    EXPECT_EQ(store.accounts().findAccount("BOB", got), StoreStatus::Ok);
    EXPECT_EQ(got.playerGUID, hashOf(1));
    EXPECT_NE(store.describe().find("127.0.0.1"), std::string::npos) << store.describe();
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(lines.empty()) << "the failure reaches the log the store was given";
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        EXPECT_EQ(l.find('\r'), std::string::npos) << l;
    }
    EXPECT_NE(lines.front().find("postgresql: "), std::string::npos) << lines.front();
}

TEST(StoreLog, LineBreaksAreFoldedIntoSpaces) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"one", "one"},
        {"server closed the connection unexpectedly\n\tThis probably means\n",
         "server closed the connection unexpectedly This probably means"},
        {"a\r\nb", "a b"},
        {"\nlead", "lead"},
        {"trail \n\n", "trail"},
    };
    for (const auto& c : cases) EXPECT_EQ(oneLine(c.in), c.out) << c.in;
}

TEST_F(PgStoreTest, AnUnreachableDatabaseIsAnErrorAtOpen) {
    PgScoreStore store;
    std::string error;
    // Port 1 on the loopback: nothing listens there.
    EXPECT_NE(store.open("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2", error), 0);
    EXPECT_FALSE(error.empty());
}

}  // namespace
