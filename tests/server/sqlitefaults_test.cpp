// What the SQLite store does when its file or its disk lets it down: files
// only their owner reads, no start on a file it cannot write, writes refused
// once the file it opened is gone, and a failed commit reported as a failure
// without leaving its connection stuck in the transaction; and the reads
// every upload makes of its level's runs found by index, not sorted or
// scanned whole (what would let them down at 10,000 runs a level).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "file_size_limit.h"
#include "sqlitescorestore.h"
#include "storestatements.h"
#include "temp_dir_test.h"

namespace {

StoredAccount account(const std::string& key, int guidByte) {
    StoredAccount a;
    a.nameKey = key;
    a.playerGUID.digest[0] = static_cast<unsigned char>(guidByte);
    a.playerGUID.digest[15] = 1;
    a.passwordHash = "$argon2id$stand-in";
    return a;
}

class SqliteFaultTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        file = path("scores.sqlite");
    }
    // The store's log lines, as the server would print them.
    SqliteScoreStore::Log listener() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(lock);
            lines += line + "\n";
        };
    }
    std::string logged() {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    std::string file;
    std::mutex lock;
    std::string lines;
};

TEST_F(SqliteFaultTest, TheDatabaseAndItsLogFilesAreTheOwnersAlone) {
    SqliteScoreStore store;
    std::string error;
    ASSERT_EQ(store.open(file, error), 0) << error;
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st;
        ASSERT_EQ(stat((file + suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "scores.sqlite" << suffix;
    }
}

TEST_F(SqliteFaultTest, AnOlderServersFilesReadableByOthersAreMadeTheOwnersAlone) {
    {
        SqliteScoreStore store;
        std::string error;
        ASSERT_EQ(store.open(file, error), 0) << error;
    }
    // A connection of its own keeps the -wal and -shm files there.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE t (v BIGINT); INSERT INTO t VALUES (1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_EQ(chmod((file + suffix).c_str(), 0644), 0) << suffix;
    SqliteScoreStore store(listener());
    std::string error;
    ASSERT_EQ(store.open(file, error), 0) << error;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st;
        ASSERT_EQ(stat((file + suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "scores.sqlite" << suffix;
    }
    EXPECT_NE(logged().find("was readable by others"), std::string::npos) << logged();
    sqlite3_close(other);
}

// The file's committed content moved into the file itself, its log emptied.
void checkpoint(const std::string& file) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &c), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(c);
}

// Writes `bytes` over the file in place, as cp does: the same inode.
void overwrite(const std::string& file, const std::string& bytes) {
    FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(bytes.size())), 0);
    std::fclose(f);
}

TEST_F(SqliteFaultTest, AnOlderBackupCopiedOverTheFileIsNoticedBeforeAnyWrite) {
    {
        SqliteScoreStore store;
        std::string error;
        ASSERT_EQ(store.open(file, error), 0) << error;
        ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    }
    checkpoint(file);
    const std::string older = readFile(file);
    {
        SqliteScoreStore store(listener());
        std::string error;
        ASSERT_EQ(store.open(file, error), 0) << error;
        ThrottleState t;
        ASSERT_EQ(store.accounts().createAccount(account("ANN", 2), "", 11), StoreStatus::Ok);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(store.throttles().bumpThrottle("k", 12, 60, t), StoreStatus::Ok);
        checkpoint(file);
        ASSERT_EQ(store.throttles().bumpThrottle("k", 13, 60, t), StoreStatus::Ok);
        // The operator copies the older backup over the live file.
        overwrite(file, older);
        EXPECT_EQ(store.accounts().createAccount(account("CARA", 3), "", 14), StoreStatus::Failed);
        EXPECT_EQ(store.throttles().bumpThrottle("k", 15, 60, t), StoreStatus::Failed);
        EXPECT_NE(logged().find("went back to an older state"), std::string::npos) << logged();
        EXPECT_EQ(readFile(file), older) << "untouched while the server runs";
    }
    EXPECT_EQ(readFile(file), older) << "untouched when the server stops";
}

TEST_F(SqliteFaultTest, AFileRemovedOrReplacedUnderTheStoreRefusesWrites) {
    struct Case {
        const char* what;
        void (*change)(const std::string& file);
    } cases[] = {
        {"removed", [](const std::string& f) { std::remove(f.c_str()); }},
        {"replaced",
         [](const std::string& f) {
             SqliteScoreStore other;
             std::string error;
             ASSERT_EQ(other.open(f + ".new", error), 0) << error;
             ASSERT_EQ(std::rename((f + ".new").c_str(), f.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = path(std::string(c.what) + ".sqlite");
        SqliteScoreStore store(listener());
        std::string error;
        ASSERT_EQ(store.open(f, error), 0) << error;
        ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
        c.change(f);
        // The write would land in a file nobody opens again: refused.
        EXPECT_EQ(store.accounts().createAccount(account("ANN", 2), "", 11), StoreStatus::Failed);
        ThrottleState t;
        EXPECT_EQ(store.throttles().bumpThrottle("k", 12, 60, t), StoreStatus::Failed);
        EXPECT_NE(logged().find("was removed or replaced since the server opened it"), std::string::npos)
            << logged();
    }
}

TEST_F(SqliteFaultTest, AFailedCommitIsAFailureAndTheNextCallsWork) {
    SqliteScoreStore store(listener());
    std::string error;
    ASSERT_EQ(store.open(file, error), 0) << error;
    ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    {
        // No write reaches the disk: the commit's write to the log fails.
        vwtest::FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        EXPECT_EQ(store.accounts().createAccount(account("ANN", 2), "", 11), StoreStatus::Failed);
        ThrottleState t;
        EXPECT_EQ(store.throttles().bumpThrottle("k", 12, 60, t), StoreStatus::Failed);
    }
    // With SQLite's own words, not just "failed".
    EXPECT_NE(logged().find("sqlite: disk I/O error (code 778, in COMMIT)"), std::string::npos) << logged();
    StoredAccount a;
    EXPECT_EQ(store.accounts().findAccount("ANN", a), StoreStatus::NotFound);
    // The same connections serve again, in no transaction left over.
    EXPECT_EQ(store.accounts().createAccount(account("ANN", 2), "", 13), StoreStatus::Ok);
    ThrottleState t;
    EXPECT_EQ(store.throttles().bumpThrottle("k", 14, 60, t), StoreStatus::Ok);
    EXPECT_EQ(t.count, 1);
}

// Runs `open` where the database file cannot be written, in a folder that can
// (so SQLite finds its side files): as the test's user when that is not root;
// as root (who writes any file), in a child process that has given root up.
int openAsSomeoneWhoCannotWrite(const std::string& folder, const std::string& file, std::string& error) {
    chmod(file.c_str(), 0444);
    if (geteuid() != 0) {
        SqliteScoreStore store;
        return store.open(file, error);
    }
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
        error = "no user nobody to give root up for";
        return -1;
    }
    chmod(folder.c_str(), 0777);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(100);
        // Only this thread was copied: a lock another thread of the test held
        // at the fork stays held here for ever. The server log's queue is one
        // (its writer thread takes it whenever it wakes), so the store says
        // nothing here; its answer is the error it gives.
        SqliteScoreStore store([](const std::string&) {});
        std::string why;
        int rc = store.open(file, why);
        if (write(fds[1], why.data(), why.size()) < 0) _exit(101);
        _exit(rc);
    }
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SqliteFaultTest, AReadOnlyDatabaseIsRefusedAtOpenSayingSo) {
    {
        SqliteScoreStore store;
        std::string error;
        ASSERT_EQ(store.open(file, error), 0) << error;
        ASSERT_EQ(store.accounts().createAccount(account("BOB", 1), "", 10), StoreStatus::Ok);
    }
    std::string error;
    int rc = openAsSomeoneWhoCannotWrite(tempDir(), file, error);
    EXPECT_NE(rc, 0) << error;
    EXPECT_LT(rc, 100) << error;
    EXPECT_NE(error.find("read-only"), std::string::npos) << "rc " << rc << ": " << error;
}

// SQLite's plan of `sql`, its lines joined.
std::string queryPlan(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string plan;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "cannot open";
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &q, nullptr) !=
        SQLITE_OK)
        plan = sqlite3_errmsg(db);
    while (q && sqlite3_step(q) == SQLITE_ROW)
        plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 3))) + "\n";
    sqlite3_finalize(q);
    sqlite3_close(db);
    return plan;
}

// Every upload reads its level's runs the first taken first, whole or as
// places, and a judgement in turns reads them a part at a time by name: by
// the level's index the first were sorted each time, key changes and all,
// and the last went through every run of the level for each part.
TEST_F(SqliteFaultTest, AnUploadsReadsOfItsLevelsRunsAreFoundByIndexNeitherSortedNorScanned) {
    {
        SqliteScoreStore store;
        std::string error;
        ASSERT_EQ(store.open(file, error), 0) << error;
    }
    for (const char* inOrder : {StoreStatements::COPY_CANDIDATES, StoreStatements::COPY_CANDIDATE_PLACES}) {
        const std::string plan = queryPlan(file, inOrder);
        EXPECT_NE(plan.find("USING INDEX replays_in_order"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
    const std::string named = queryPlan(file, StoreStatements::COPY_CANDIDATES_NAMED);
    EXPECT_NE(named.find("SCAN named"), std::string::npos) << named;
    EXPECT_NE(named.find("USING INDEX sqlite_autoindex_replays_1 (replay_hash=?)"), std::string::npos)
        << named;
}

}  // namespace
