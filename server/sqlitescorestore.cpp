#include "sqlitescorestore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "schemamigrations.h"
#include "serverlog.h"
#include "storehex.h"

namespace {

// A waiting writer (another thread or process) is waited for this long before
// the call fails.
const int BUSY_TIMEOUT_MS = 10000;

}  // namespace

class SqliteScoreStore::Connection {
public:
    explicit Connection(const SqliteScoreStore::Log& l) : log(l) {}
    ~Connection() { sqlite3_close_v2(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Every failure reaches the log with SQLite's own words: "store failed"
    // alone tells an operator nothing.
    void failed(const char* sql) {
        std::string what(sql);
        if (what.size() > 48) what = what.substr(0, 45) + "...";
        log("sqlite: " + std::string(sqlite3_errmsg(db)) + " (code " + std::to_string(sqlite3_extended_errcode(db)) +
            ", in " + what + ")");
    }
    bool exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        failed(sql);
        return false;
    }
    // A write transaction from its start: waits for other writers instead of
    // failing half way when a read turns into a write.
    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    // Ends whatever transaction is open; true when none is left.
    bool rollback() {
        if (!inTransaction()) return true;
        exec("ROLLBACK");
        return !inTransaction();
    }
    bool inTransaction() const { return sqlite3_get_autocommit(db) == 0; }

    sqlite3* db = nullptr;
    const SqliteScoreStore::Log& log;
};

namespace {

using Connection = SqliteScoreStore::Connection;

class Statement {
public:
    Statement(Connection& c, const char* sql) : conn(c), text_(sql) {
        prepared = ok = sqlite3_prepare_v2(c.db, sql, -1, &stmt, nullptr) == SQLITE_OK;
        if (!prepared) c.failed(sql);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& text(int i, const std::string& s) {
        ok = ok && sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& integer(int i, int64_t v) {
        ok = ok && sqlite3_bind_int64(stmt, i, v) == SQLITE_OK;
        return *this;
    }
    Statement& blob(int i, const std::vector<uint8_t>& b) {
        // A zero-length blob must still be a blob, not NULL.
        static const uint8_t none = 0;
        ok = ok && sqlite3_bind_blob64(stmt, i, b.empty() ? &none : b.data(), b.size(), SQLITE_TRANSIENT) ==
                       SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE, or an error code (also when a bind failed).
    int step() {
        if (!ok) {
            if (prepared) conn.failed(text_);
            return SQLITE_ERROR;
        }
        int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) conn.failed(text_);
        return rc;
    }
    bool run() { return step() == SQLITE_DONE; }
    // Ready to be bound and run again, without compiling the SQL again.
    void reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        ok = prepared;
    }

    int64_t columnInt(int i) { return sqlite3_column_int64(stmt, i); }
    std::string columnText(int i) {
        const unsigned char* t = sqlite3_column_text(stmt, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt, i)))
                 : std::string();
    }
    void columnBlob(int i, std::vector<uint8_t>& out) {
        const void* p = sqlite3_column_blob(stmt, i);
        int n = sqlite3_column_bytes(stmt, i);
        out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + (p ? n : 0));
    }

private:
    Connection& conn;
    const char* text_;
    sqlite3_stmt* stmt = nullptr;
    bool prepared = false;
    bool ok = false;
};

const char* const ACCOUNT_COLUMNS =
    "name_key, player_guid, password_hash, unlocked0, unlocked1, unlocked2, unlocked3, unlocked4, unlocked5";

void readAccount(Statement& s, StoredAccount& out) {
    out.nameKey = s.columnText(0);
    hashFromHex(s.columnText(1), out.playerGUID);
    out.passwordHash = s.columnText(2);
    for (int i = 0; i < STORE_TIERS; ++i) out.unlocked[i] = static_cast<int32_t>(s.columnInt(3 + i));
}

// A token after the account's others: its place in the order of making is one
// past the newest (the write transaction keeps two from taking the same).
StoreStatus insertToken(Connection& db, const std::string& nameKey, const std::string& tokenDigest, int64_t now) {
    Statement ins(db,
                  "INSERT INTO tokens (token_digest, name_key, created_at, made_order) VALUES (?, ?, ?,"
                  " (SELECT COALESCE(MAX(made_order), 0) + 1 FROM tokens WHERE name_key = ?))");
    return ins.text(1, tokenDigest).text(2, nameKey).integer(3, now).text(4, nameKey).run() ? StoreStatus::Ok
                                                                                            : StoreStatus::Failed;
}

}  // namespace

class SqliteScoreStore::Lease {
public:
    explicit Lease(SqliteScoreStore& s) : store(s) {
        {
            std::lock_guard<std::mutex> guard(store.poolLock);
            if (!store.idle.empty()) {
                conn = std::move(store.idle.back());
                store.idle.pop_back();
            }
        }
        if (!conn) {
            std::string error;
            conn = store.openConnection(error);
            if (!conn) store.log("sqlite: cannot open " + store.path + ": " + error);
        }
    }
    ~Lease() {
        if (!conn) return;
        // Only a connection in no transaction goes back: one left inside a
        // transaction would fail every call that takes it after.
        if (!conn->rollback()) {
            store.log("sqlite: a connection still in a transaction after ROLLBACK is closed");
            return;
        }
        std::lock_guard<std::mutex> guard(store.poolLock);
        store.idle.push_back(std::move(conn));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return conn != nullptr; }
    Connection* operator->() { return conn.get(); }
    Connection& connection() { return *conn; }
    // Before a write: the file is still the one the server opened.
    bool mayWrite() { return store.stillTheOpenedFile(); }

private:
    SqliteScoreStore& store;
    std::unique_ptr<Connection> conn;
};

namespace {

// Runs `body` in a write transaction: commits when it returns Ok, rolls back
// otherwise (and when the commit fails; the lease closes a connection whose
// rollback failed too).
template <class Body>
StoreStatus inTransaction(SqliteScoreStore::Lease& c, Body body) {
    if (!c || !c.mayWrite() || !c->begin()) return StoreStatus::Failed;
    StoreStatus s = body(c.connection());
    if (s != StoreStatus::Ok) {
        c->rollback();
        return s;
    }
    if (!c->commit()) {
        c->rollback();
        return StoreStatus::Failed;
    }
    return StoreStatus::Ok;
}

}  // namespace

SqliteScoreStore::SqliteScoreStore() : log(serverLog) {}
SqliteScoreStore::SqliteScoreStore(Log l) : log(std::move(l)) {}
SqliteScoreStore::~SqliteScoreStore() = default;

std::unique_ptr<SqliteScoreStore::Connection> SqliteScoreStore::openConnection(std::string& error) {
    auto c = std::make_unique<Connection>(log);
    // open() has made the file: a connection opened later never makes one
    // again (of the default mode, without the schema) where it has gone.
    int rc = sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = c->db ? sqlite3_errmsg(c->db) : "cannot open the database";
        return nullptr;
    }
    sqlite3_busy_timeout(c->db, BUSY_TIMEOUT_MS);
    // WAL: readers do not wait for the writer; FULL: a commit is on disk when
    // it returns, so an acknowledged upload survives a crash.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"})
        if (sqlite3_exec(c->db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(c->db);
            return nullptr;
        }
    return c;
}

bool SqliteScoreStore::stillTheOpenedFile() {
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_dev == openedDevice && now.st_ino == openedInode) return true;
    log("sqlite: the database file " + path +
        " was removed or replaced since the server opened it: writes are refused (restart the server to use the "
        "file there now)");
    return false;
}

int SqliteScoreStore::open(const std::string& file, std::string& error) {
    path = file;
    // Made here, before SQLite makes it, so that it is the owner's alone from
    // its first byte; SQLite gives its -wal and -shm files the same mode.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    } else {
        const int why = errno;
        // A file that is there but may not be written is refused below, in
        // SQLite's terms.
        if (access(path.c_str(), F_OK) != 0) {
            error = std::string("cannot create the database file: ") + std::strerror(why);
            return 1;
        }
    }
    std::unique_ptr<Connection> c = openConnection(error);
    if (!c) return 1;
    // SQLite opens a file it may not write for reading without a word: a
    // server on it would fail every write.
    if (sqlite3_db_readonly(c->db, "main") != 0) {
        error = "the database file is read-only: the server must be able to write it";
        return 5;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "the database file cannot be found after opening it";
        return 1;
    }
    openedDevice = st.st_dev;
    openedInode = st.st_ino;
    if (!c->exec(SCHEMA_MIGRATIONS_TABLE)) {
        error = sqlite3_errmsg(c->db);
        return 2;
    }
    for (const SchemaMigration& m : sqliteMigrations()) {
        // Each migration in its own transaction, checked inside it, so two
        // servers starting at once apply it once.
        if (!c->begin()) {
            error = sqlite3_errmsg(c->db);
            return 3;
        }
        bool applied;
        {
            Statement q(*c, "SELECT 1 FROM schema_migrations WHERE version = ?");
            q.integer(1, m.version);
            applied = q.step() == SQLITE_ROW;
        }
        bool ok = true;
        if (!applied) {
            for (const char* sql : m.statements) ok = ok && c->exec(sql);
            Statement rec(*c, "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)");
            ok = ok && rec.integer(1, m.version).text(2, m.name).integer(3, 0).run();
        }
        if (!ok || !c->commit()) {
            error = std::string("migration ") + std::to_string(m.version) + ": " + sqlite3_errmsg(c->db);
            c->rollback();
            return 4;
        }
    }
    std::lock_guard<std::mutex> guard(poolLock);
    idle.push_back(std::move(c));
    return 0;
}

int SqliteScoreStore::schemaVersion() {
    Lease c(*this);
    if (!c) return -1;
    Statement q(c.connection(), "SELECT MAX(version) FROM schema_migrations");
    return q.step() == SQLITE_ROW ? static_cast<int>(q.columnInt(0)) : -1;
}

StoreStatus SqliteScoreStore::createAccount(const StoredAccount& a, const std::string& firstTokenDigest, int64_t now) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        {
            Statement q(db, "SELECT 1 FROM accounts WHERE name_key = ? OR player_guid = ?");
            q.text(1, a.nameKey).text(2, a.playerGUID.getString());
            int rc = q.step();
            if (rc == SQLITE_ROW) return StoreStatus::Conflict;
            if (rc != SQLITE_DONE) return StoreStatus::Failed;
        }
        Statement ins(db,
                      "INSERT INTO accounts (name_key, player_guid, password_hash, unlocked0, unlocked1, unlocked2,"
                      " unlocked3, unlocked4, unlocked5, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ins.text(1, a.nameKey).text(2, a.playerGUID.getString()).text(3, a.passwordHash);
        for (int i = 0; i < STORE_TIERS; ++i) ins.integer(4 + i, a.unlocked[i]);
        ins.integer(10, now);
        if (!ins.run()) return StoreStatus::Failed;
        return firstTokenDigest.empty() ? StoreStatus::Ok : insertToken(db, a.nameKey, firstTokenDigest, now);
    });
}

StoreStatus SqliteScoreStore::findAccount(const std::string& nameKey, StoredAccount& out) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    std::string sql = std::string("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE name_key = ?";
    Statement q(c.connection(), sql.c_str());
    q.text(1, nameKey);
    int rc = q.step();
    if (rc == SQLITE_DONE) return StoreStatus::NotFound;
    if (rc != SQLITE_ROW) return StoreStatus::Failed;
    readAccount(q, out);
    return StoreStatus::Ok;
}

StoreStatus SqliteScoreStore::setPasswordHash(const std::string& nameKey, const std::string& passwordHash) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        Statement q(db, "UPDATE accounts SET password_hash = ? WHERE name_key = ?");
        return q.text(1, passwordHash).text(2, nameKey).run() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus SqliteScoreStore::addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                                       int keepPerAccount) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        if (insertToken(db, nameKey, tokenDigest, now) != StoreStatus::Ok) return StoreStatus::Failed;
        // The newest tokens stay (one per machine the player logs in from),
        // the new one always.
        Statement trim(db,
                       "DELETE FROM tokens WHERE name_key = ? AND token_digest NOT IN"
                       " (SELECT token_digest FROM tokens WHERE name_key = ? ORDER BY made_order DESC LIMIT ?)");
        trim.text(1, nameKey).text(2, nameKey).integer(3, keepPerAccount > 1 ? keepPerAccount : 1);
        return trim.run() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus SqliteScoreStore::accountOfToken(const std::string& tokenDigest, StoredAccount& out) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Statement q(c.connection(),
                "SELECT a.name_key, a.player_guid, a.password_hash, a.unlocked0, a.unlocked1, a.unlocked2,"
                " a.unlocked3, a.unlocked4, a.unlocked5 FROM tokens t"
                " JOIN accounts a ON a.name_key = t.name_key WHERE t.token_digest = ?");
    q.text(1, tokenDigest);
    int rc = q.step();
    if (rc == SQLITE_DONE) return StoreStatus::NotFound;
    if (rc != SQLITE_ROW) return StoreStatus::Failed;
    readAccount(q, out);
    return StoreStatus::Ok;
}

StoreStatus SqliteScoreStore::raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                                            int32_t out[STORE_TIERS]) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        // MAX of two values is spelt with CASE: the two-argument MAX is SQLite's own.
        Statement up(db,
                     "UPDATE accounts SET"
                     " unlocked0 = CASE WHEN unlocked0 < ? THEN ? ELSE unlocked0 END,"
                     " unlocked1 = CASE WHEN unlocked1 < ? THEN ? ELSE unlocked1 END,"
                     " unlocked2 = CASE WHEN unlocked2 < ? THEN ? ELSE unlocked2 END,"
                     " unlocked3 = CASE WHEN unlocked3 < ? THEN ? ELSE unlocked3 END,"
                     " unlocked4 = CASE WHEN unlocked4 < ? THEN ? ELSE unlocked4 END,"
                     " unlocked5 = CASE WHEN unlocked5 < ? THEN ? ELSE unlocked5 END"
                     " WHERE name_key = ?");
        for (int i = 0; i < STORE_TIERS; ++i) up.integer(1 + 2 * i, atLeast[i]).integer(2 + 2 * i, atLeast[i]);
        up.text(13, nameKey);
        if (!up.run()) return StoreStatus::Failed;
        if (sqlite3_changes(db.db) == 0) return StoreStatus::NotFound;
        Statement q(db,
                    "SELECT unlocked0, unlocked1, unlocked2, unlocked3, unlocked4, unlocked5 FROM accounts"
                    " WHERE name_key = ?");
        q.text(1, nameKey);
        if (q.step() != SQLITE_ROW) return StoreStatus::Failed;
        for (int i = 0; i < STORE_TIERS; ++i) out[i] = static_cast<int32_t>(q.columnInt(i));
        return StoreStatus::Ok;
    });
}

StoreStatus SqliteScoreStore::replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) {
    held.assign(replays.size(), false);
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    // One read transaction, so the answers agree with each other.
    if (!c->exec("BEGIN")) return StoreStatus::Failed;
    StoreStatus result = StoreStatus::Ok;
    {
        // One statement for the whole list (a sync may offer thousands),
        // finished before the commit.
        Statement one(c.connection(), "SELECT 1 FROM replays WHERE replay_hash = ?");
        for (size_t i = 0; i < replays.size() && result == StoreStatus::Ok; ++i) {
            one.reset();
            one.text(1, replays[i].getString());
            int rc = one.step();
            if (rc == SQLITE_ROW)
                held[i] = true;
            else if (rc != SQLITE_DONE)
                result = StoreStatus::Failed;
        }
    }
    if (!c->commit()) result = StoreStatus::Failed;
    return result;
}

namespace {

// Whether the replays table holds this identity (any state).
StoreStatus replayHeld(Connection& db, const std::string& replayHex, bool& held) {
    Statement q(db, "SELECT 1 FROM replays WHERE replay_hash = ?");
    q.text(1, replayHex);
    const int rc = q.step();
    held = rc == SQLITE_ROW;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

// A verified replay not yet held, inside the caller's transaction: its row,
// and the best score with its bytes when it beats the uploader's.
StoreStatus insertVerified(Connection& db, const VerifiedReplay& r, int64_t now, bool& becameBest) {
    const std::string replayHex = r.replayHash.getString(), levelHex = r.levelHash.getString();
    Statement ins(db,
                  "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason, uploaded_at,"
                  " path_digest) VALUES (?, ?, ?, ?, 1, NULL, ?, ?)");
    if (!ins.text(1, replayHex)
             .text(2, r.nameKey)
             .text(3, levelHex)
             .integer(4, r.timeMs)
             .integer(5, now)
             .text(6, r.pathDigest.getString())
             .run())
        return StoreStatus::Failed;
    std::string oldReplay;
    {
        Statement best(db, "SELECT time_ms, replay_hash FROM scores WHERE level_hash = ? AND name_key = ?");
        best.text(1, levelHex).text(2, r.nameKey);
        int rc = best.step();
        if (rc == SQLITE_ROW) {
            if (best.columnInt(0) <= r.timeMs) return StoreStatus::Ok;  // not better: identity only
            oldReplay = best.columnText(1);
        } else if (rc != SQLITE_DONE) {
            return StoreStatus::Failed;
        }
    }
    Statement file(db, "INSERT INTO replay_files (replay_hash, bytes) VALUES (?, ?)");
    if (!file.text(1, replayHex).blob(2, r.bytes).run()) return StoreStatus::Failed;
    Statement score(db,
                    "INSERT INTO scores (level_hash, name_key, time_ms, replay_hash, achieved_at)"
                    " VALUES (?, ?, ?, ?, ?) ON CONFLICT (level_hash, name_key) DO UPDATE SET"
                    " time_ms = excluded.time_ms, replay_hash = excluded.replay_hash,"
                    " achieved_at = excluded.achieved_at");
    if (!score.text(1, levelHex).text(2, r.nameKey).integer(3, r.timeMs).text(4, replayHex).integer(5, now).run())
        return StoreStatus::Failed;
    if (!oldReplay.empty()) {
        Statement drop(db, "DELETE FROM replay_files WHERE replay_hash = ?");
        if (!drop.text(1, oldReplay).run()) return StoreStatus::Failed;
    }
    becameBest = true;
    return StoreStatus::Ok;
}

StoreStatus insertRefused(Connection& db, const MD5Hash& replayHash, const std::string& nameKey,
                          const std::string& reason, int64_t now) {
    Statement ins(db,
                  "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason, uploaded_at)"
                  " VALUES (?, ?, NULL, NULL, 2, ?, ?) ON CONFLICT (replay_hash) DO NOTHING");
    return ins.text(1, replayHash.getString()).text(2, nameKey).text(3, reason).integer(4, now).run()
               ? StoreStatus::Ok
               : StoreStatus::Failed;
}

}  // namespace

StoreStatus SqliteScoreStore::addVerifiedReplay(const VerifiedReplay& r, int64_t now, bool& becameBest) {
    becameBest = false;
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        bool held = false;
        if (replayHeld(db, r.replayHash.getString(), held) != StoreStatus::Ok) return StoreStatus::Failed;
        return held ? StoreStatus::Ok : insertVerified(db, r, now, becameBest);
    });
}

StoreStatus SqliteScoreStore::addVerifiedUnlessCopied(const VerifiedReplay& r, int64_t now,
                                                      const std::string& copyReason, bool& becameBest, bool& copied,
                                                      RunHolder& holder) {
    becameBest = copied = false;
    Lease c(*this);
    const std::string pathHex = r.pathDigest.getString();
    return inTransaction(c, [&](Connection& db) {
        becameBest = copied = false;
        bool held = false;
        if (replayHeld(db, r.replayHash.getString(), held) != StoreStatus::Ok) return StoreStatus::Failed;
        if (held) return StoreStatus::Ok;
        // The write transaction is the database's only writer: the first to
        // put the path in holds it.
        Statement claim(db,
                        "INSERT INTO run_paths (path_digest, name_key, replay_hash, first_at) VALUES (?, ?, ?, ?)"
                        " ON CONFLICT (path_digest) DO NOTHING");
        if (!claim.text(1, pathHex).text(2, r.nameKey).text(3, r.replayHash.getString()).integer(4, now).run())
            return StoreStatus::Failed;
        Statement first(db, "SELECT name_key, replay_hash FROM run_paths WHERE path_digest = ?");
        first.text(1, pathHex);
        if (first.step() != SQLITE_ROW) return StoreStatus::Failed;
        holder.nameKey = first.columnText(0);
        hashFromHex(first.columnText(1), holder.replayHash);
        if (holder.nameKey == r.nameKey) return insertVerified(db, r, now, becameBest);
        copied = true;
        return insertRefused(db, r.replayHash, r.nameKey, copyReason, now);
    });
}

StoreStatus SqliteScoreStore::addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                               const std::string& reason, int64_t now) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) { return insertRefused(db, replayHash, nameKey, reason, now); });
}

StoreStatus SqliteScoreStore::bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) {
    out.clear();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Statement q(c.connection(),
                "SELECT s.time_ms, a.player_guid, s.replay_hash FROM scores s"
                " JOIN accounts a ON a.name_key = s.name_key WHERE s.level_hash = ?"
                " ORDER BY s.time_ms, s.achieved_at, s.replay_hash LIMIT ?");
    q.text(1, levelHash.getString()).integer(2, limit);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        StoredScore s;
        s.timeMs = static_cast<int32_t>(q.columnInt(0));
        hashFromHex(q.columnText(1), s.playerGUID);
        hashFromHex(q.columnText(2), s.replayHash);
        out.push_back(s);
    }
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteScoreStore::replayBytes(const MD5Hash& replayHash, std::vector<uint8_t>& out) {
    out.clear();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Statement q(c.connection(), "SELECT bytes FROM replay_files WHERE replay_hash = ?");
    q.text(1, replayHash.getString());
    int rc = q.step();
    if (rc == SQLITE_DONE) return StoreStatus::NotFound;
    if (rc != SQLITE_ROW) return StoreStatus::Failed;
    q.columnBlob(0, out);
    return StoreStatus::Ok;
}

StoreStatus SqliteScoreStore::levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) {
    out.clear();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Statement q(c.connection(), "SELECT level_hash FROM scores WHERE name_key = ? ORDER BY level_hash");
    q.text(1, nameKey);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        MD5Hash h;
        hashFromHex(q.columnText(0), h);
        out.push_back(h);
    }
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

StoreStatus SqliteScoreStore::bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                                           ThrottleState& after) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        Statement up(db,
                     "INSERT INTO throttles (throttle_key, event_count, window_start, last_at) VALUES (?, 1, ?, ?)"
                     " ON CONFLICT (throttle_key) DO UPDATE SET"
                     " event_count = CASE WHEN throttles.window_start + ? < excluded.last_at THEN 1"
                     "  ELSE throttles.event_count + 1 END,"
                     " window_start = CASE WHEN throttles.window_start + ? < excluded.last_at"
                     "  THEN excluded.last_at ELSE throttles.window_start END,"
                     " last_at = excluded.last_at");
        up.text(1, key).integer(2, now).integer(3, now).integer(4, windowSeconds).integer(5, windowSeconds);
        if (!up.run()) return StoreStatus::Failed;
        Statement q(db, "SELECT event_count, window_start, last_at FROM throttles WHERE throttle_key = ?");
        q.text(1, key);
        if (q.step() != SQLITE_ROW) return StoreStatus::Failed;
        after.count = q.columnInt(0);
        after.windowStart = q.columnInt(1);
        after.lastAt = q.columnInt(2);
        return StoreStatus::Ok;
    });
}

StoreStatus SqliteScoreStore::readThrottle(const std::string& key, ThrottleState& out) {
    out = ThrottleState();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Statement q(c.connection(), "SELECT event_count, window_start, last_at FROM throttles WHERE throttle_key = ?");
    q.text(1, key);
    int rc = q.step();
    if (rc == SQLITE_DONE) return StoreStatus::Ok;
    if (rc != SQLITE_ROW) return StoreStatus::Failed;
    out.count = q.columnInt(0);
    out.windowStart = q.columnInt(1);
    out.lastAt = q.columnInt(2);
    return StoreStatus::Ok;
}

StoreStatus SqliteScoreStore::clearThrottle(const std::string& key) {
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        Statement q(db, "DELETE FROM throttles WHERE throttle_key = ?");
        return q.text(1, key).run() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus SqliteScoreStore::chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                                             int64_t windowSeconds, bool& charged) {
    charged = false;
    Lease c(*this);
    return inTransaction(c, [&](Connection& db) {
        Statement make(db,
                       "INSERT INTO throttles (throttle_key, event_count, window_start, last_at) VALUES (?, 0, ?, ?)"
                       " ON CONFLICT (throttle_key) DO NOTHING");
        if (!make.text(1, key).integer(2, now).integer(3, now).run()) return StoreStatus::Failed;
        // One statement decides and charges, so two callers never both fit
        // into the same room.
        Statement up(db,
                     "UPDATE throttles SET"
                     " event_count = (CASE WHEN window_start + ? < ? THEN 0 ELSE event_count END) + ?,"
                     " window_start = CASE WHEN window_start + ? < ? THEN ? ELSE window_start END,"
                     " last_at = ?"
                     " WHERE throttle_key = ? AND (CASE WHEN window_start + ? < ? THEN 0 ELSE event_count END) + ? <= ?");
        up.integer(1, windowSeconds).integer(2, now).integer(3, amount);
        up.integer(4, windowSeconds).integer(5, now).integer(6, now).integer(7, now).text(8, key);
        up.integer(9, windowSeconds).integer(10, now).integer(11, amount).integer(12, limit);
        if (!up.run()) return StoreStatus::Failed;
        charged = sqlite3_changes(db.db) == 1;
        return StoreStatus::Ok;
    });
}
