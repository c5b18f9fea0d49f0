#include "pgscorestore.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "pgmigrations.h"
#include "serverlog.h"
#include "storehex.h"

namespace {

// Held while migrations run, so instances starting together apply each once
// (the key is "Vault" in ASCII).
const char* const MIGRATION_LOCK = "SELECT pg_advisory_xact_lock(371002272884)";
// A call waits this long for a free connection before it fails.
const auto POOL_WAIT = std::chrono::seconds(30);
// A transaction that lost a race the database settles by aborting it
// (serialization failure, deadlock) is tried again this many times.
const int RETRIES = 3;

class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool ok() const {
        ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return ok() ? PQntuples(r_) : 0; }
    int64_t affected() const { return ok() ? std::strtoll(PQcmdTuples(r_), nullptr, 10) : 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int64_t integer(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    MD5Hash hash(int row, int col) const {
        MD5Hash h;
        hashFromHex(text(row, col), h);
        return h;
    }
    std::string sqlState() const {
        const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
    // The primary message only: the detail may quote the values of a row.
    // Without a result (the connection is gone), the connection's first line.
    std::string message(PGconn* conn) const {
        const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string m = s ? s : PQerrorMessage(conn);
        return m.substr(0, m.find('\n'));
    }

private:
    PGresult* r_;
};

}  // namespace

class PgScoreStore::Connection {
public:
    PGconn* conn = nullptr;
    std::string lastState;  // SQLSTATE of the last statement that failed
    ~Connection() {
        if (conn) PQfinish(conn);
    }
    // Fit to go back to the pool: open, and in no transaction.
    bool healthy() const { return PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE; }
};

namespace {

// The parameters of one statement: text, or bytes sent as binary. Statements
// never hold a value of their own: every value goes through here.
class Params {
public:
    Params& text(const std::string& s) {
        values.push_back(s);
        formats.push_back(0);
        return *this;
    }
    Params& integer(int64_t v) { return text(std::to_string(v)); }
    Params& hash(const MD5Hash& h) { return text(h.getString()); }
    Params& bytes(const std::vector<uint8_t>& b) {
        values.emplace_back(b.begin(), b.end());
        formats.push_back(1);
        return *this;
    }
    // resultFormat 1 gives the columns as raw bytes (a BYTEA column's content).
    std::unique_ptr<Result> run(PgScoreStore::Connection& c, const char* sql, int resultFormat = 0) const {
        std::vector<const char*> v;
        std::vector<int> lengths;
        for (const std::string& s : values) {
            v.push_back(s.c_str());
            lengths.push_back(static_cast<int>(s.size()));
        }
        auto r = std::make_unique<Result>(PQexecParams(c.conn, sql, static_cast<int>(values.size()), nullptr,
                                                       v.data(), lengths.data(), formats.data(), resultFormat));
        if (!r->ok()) {
            c.lastState = r->sqlState();
            // Lost races are retried, not reported.
            if (c.lastState != "40001" && c.lastState != "40P01")
                serverLog("postgresql: " + r->message(c.conn) + " (" + c.lastState + ")");
        }
        return r;
    }

private:
    std::vector<std::string> values;
    std::vector<int> formats;
};

std::unique_ptr<Result> plain(PgScoreStore::Connection& c, const char* sql) { return Params().run(c, sql); }

const char* const ACCOUNT_COLUMNS =
    "name_key, player_guid, password_hash, unlocked0, unlocked1, unlocked2, unlocked3, unlocked4, unlocked5";

void readAccount(const Result& r, StoredAccount& out) {
    out.nameKey = r.text(0, 0);
    out.playerGUID = r.hash(0, 1);
    out.passwordHash = r.text(0, 2);
    for (int i = 0; i < STORE_TIERS; ++i) out.unlocked[i] = static_cast<int32_t>(r.integer(0, 3 + i));
}

}  // namespace

class PgScoreStore::Lease {
public:
    explicit Lease(PgScoreStore& s) : store(s) {
        std::unique_lock<std::mutex> guard(store.poolLock);
        if (!store.poolFreed.wait_for(guard, POOL_WAIT, [&] {
                return !store.idle.empty() || store.live < store.maxConnections;
            })) {
            serverLog("postgresql: no free connection after " + std::to_string(POOL_WAIT.count()) + " s");
            return;
        }
        if (!store.idle.empty()) {
            conn = std::move(store.idle.back());
            store.idle.pop_back();
            return;
        }
        ++store.live;
        guard.unlock();
        std::string error;
        conn = store.connect(error);
        if (!conn) {
            serverLog("postgresql: " + error);
            guard.lock();
            --store.live;
            store.poolFreed.notify_one();
        }
    }
    ~Lease() {
        if (!conn) return;
        std::lock_guard<std::mutex> guard(store.poolLock);
        // A broken connection (the database restarted, a call was cut off in
        // a transaction) is closed, and the next call opens a new one.
        if (conn->healthy())
            store.idle.push_back(std::move(conn));
        else
            --store.live;
        conn.reset();
        store.poolFreed.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return conn != nullptr; }
    Connection& operator*() { return *conn; }

private:
    PgScoreStore& store;
    std::unique_ptr<Connection> conn;
};

namespace {

// Runs `body` in a transaction: commits when it returns Ok, rolls back
// otherwise; a transaction the database aborted to settle a race is run again.
template <class Body>
StoreStatus inTransaction(PgScoreStore::Connection& c, Body body) {
    for (int attempt = 0;; ++attempt) {
        c.lastState.clear();
        if (!plain(c, "BEGIN")->ok()) return StoreStatus::Failed;
        StoreStatus s = body(c);
        if (s == StoreStatus::Ok && plain(c, "COMMIT")->ok()) return StoreStatus::Ok;
        const bool lostRace = c.lastState == "40001" || c.lastState == "40P01";
        plain(c, "ROLLBACK");
        if (s == StoreStatus::Ok) s = StoreStatus::Failed;  // the commit failed
        if (!lostRace || attempt + 1 >= RETRIES) return s;
    }
}

}  // namespace

namespace {

// A token after the account's others: its place in the order of making is one
// past the newest (the caller holds the account's row, or has just made it).
StoreStatus insertToken(PgScoreStore::Connection& db, const std::string& nameKey, const std::string& tokenDigest,
                        int64_t now) {
    return Params()
                   .text(tokenDigest)
                   .text(nameKey)
                   .integer(now)
                   .run(db,
                        "INSERT INTO tokens (token_digest, name_key, created_at, made_order) VALUES ($1, $2, $3,"
                        " (SELECT COALESCE(MAX(made_order), 0) + 1 FROM tokens WHERE name_key = $2))")
                   ->ok()
               ? StoreStatus::Ok
               : StoreStatus::Failed;
}

}  // namespace

PgScoreStore::PgScoreStore() = default;
PgScoreStore::~PgScoreStore() = default;

std::unique_ptr<PgScoreStore::Connection> PgScoreStore::connect(std::string& error) {
    // What comes before "dbname" is a default that the URL may override (its
    // "options" replace these whole).
    const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char* values[] = {"10", "vaultwing-server", "-c statement_timeout=60000", url.c_str(), nullptr};
    auto c = std::make_unique<Connection>();
    c->conn = PQconnectdbParams(keys, values, 1);
    if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
        error = c->conn ? PQerrorMessage(c->conn) : "out of memory";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        return nullptr;
    }
    // The database's notices ("already exists, skipping") are not the log's business.
    PQsetNoticeProcessor(c->conn, [](void*, const char*) {}, nullptr);
    return c;
}

int PgScoreStore::open(const std::string& databaseUrl, std::string& error, int connections) {
    url = databaseUrl;
    maxConnections = connections > 0 ? connections : 1;
    std::unique_ptr<Connection> c = connect(error);
    if (!c) return 1;
    auto fail = [&](int code, const std::string& what) {
        error = what + ": " + PQerrorMessage(c->conn);
        while (!error.empty() && error.back() == '\n') error.pop_back();
        plain(*c, "ROLLBACK");
        return code;
    };
    // Each migration in its own transaction under the lock, checked inside it;
    // PostgreSQL's schema changes are transactional, so one is applied whole
    // or not at all.
    if (!plain(*c, "BEGIN")->ok() || !plain(*c, MIGRATION_LOCK)->ok() || !plain(*c, SCHEMA_MIGRATIONS_TABLE)->ok() ||
        !plain(*c, "COMMIT")->ok())
        return fail(2, "schema_migrations");
    for (const SchemaMigration& m : postgresMigrations()) {
        if (!plain(*c, "BEGIN")->ok() || !plain(*c, MIGRATION_LOCK)->ok())
            return fail(3, "migration " + std::to_string(m.version));
        auto applied = Params().integer(m.version).run(*c, "SELECT 1 FROM schema_migrations WHERE version = $1");
        bool ok = applied->ok();
        if (ok && applied->rows() == 0) {
            for (const char* sql : m.statements) ok = ok && plain(*c, sql)->ok();
            ok = ok && Params()
                           .integer(m.version)
                           .text(m.name)
                           .run(*c,
                                "INSERT INTO schema_migrations (version, name, applied_at)"
                                " VALUES ($1, $2, EXTRACT(EPOCH FROM now())::BIGINT)")
                           ->ok();
        }
        if (!ok || !plain(*c, "COMMIT")->ok()) return fail(4, "migration " + std::to_string(m.version));
    }
    std::lock_guard<std::mutex> guard(poolLock);
    ++live;
    idle.push_back(std::move(c));
    return 0;
}

int PgScoreStore::schemaVersion() {
    Lease c(*this);
    if (!c) return -1;
    auto r = plain(*c, "SELECT MAX(version) FROM schema_migrations");
    return r->rows() == 1 ? static_cast<int>(r->integer(0, 0)) : -1;
}

std::string PgScoreStore::describe() {
    Lease c(*this);
    if (!c) return "postgresql (not connected)";
    PGconn* p = (*c).conn;
    return std::string("postgresql ") + PQuser(p) + "@" + PQhost(p) + ":" + PQport(p) + "/" + PQdb(p);
}

StoreStatus PgScoreStore::createAccount(const StoredAccount& a, const std::string& firstTokenDigest, int64_t now) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Params p;
    p.text(a.nameKey).hash(a.playerGUID).text(a.passwordHash);
    for (int i = 0; i < STORE_TIERS; ++i) p.integer(a.unlocked[i]);
    p.integer(now);
    return inTransaction(*c, [&](Connection& db) {
        // Either key taken (the name, or the GUID) leaves the row out; the one
        // statement settles two instances creating the same name at once.
        auto r = p.run(db,
                       "INSERT INTO accounts (name_key, player_guid, password_hash, unlocked0, unlocked1, unlocked2,"
                       " unlocked3, unlocked4, unlocked5, created_at)"
                       " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) ON CONFLICT DO NOTHING");
        if (!r->ok()) return StoreStatus::Failed;
        if (r->affected() != 1) return StoreStatus::Conflict;
        return firstTokenDigest.empty() ? StoreStatus::Ok : insertToken(db, a.nameKey, firstTokenDigest, now);
    });
}

StoreStatus PgScoreStore::findAccount(const std::string& nameKey, StoredAccount& out) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    const std::string sql = std::string("SELECT ") + ACCOUNT_COLUMNS + " FROM accounts WHERE name_key = $1";
    auto r = Params().text(nameKey).run(*c, sql.c_str());
    if (!r->ok()) return StoreStatus::Failed;
    if (r->rows() == 0) return StoreStatus::NotFound;
    readAccount(*r, out);
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::setPasswordHash(const std::string& nameKey, const std::string& passwordHash) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return Params()
                   .text(passwordHash)
                   .text(nameKey)
                   .run(*c, "UPDATE accounts SET password_hash = $1 WHERE name_key = $2")
                   ->ok()
               ? StoreStatus::Ok
               : StoreStatus::Failed;
}

StoreStatus PgScoreStore::addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                                   int keepPerAccount) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return inTransaction(*c, [&](Connection& db) {
        // One account's logins take turns from here on, so each new token's
        // place in the order of making is its own.
        if (!Params().text(nameKey).run(db, "SELECT 1 FROM accounts WHERE name_key = $1 FOR UPDATE")->ok() ||
            insertToken(db, nameKey, tokenDigest, now) != StoreStatus::Ok)
            return StoreStatus::Failed;
        // The newest tokens stay (one per machine the player logs in from),
        // the new one always.
        return Params()
                       .text(nameKey)
                       .integer(keepPerAccount > 1 ? keepPerAccount : 1)
                       .run(db,
                            "DELETE FROM tokens WHERE name_key = $1 AND token_digest NOT IN"
                            " (SELECT token_digest FROM tokens WHERE name_key = $1 ORDER BY made_order DESC LIMIT $2)")
                       ->ok()
                   ? StoreStatus::Ok
                   : StoreStatus::Failed;
    });
}

StoreStatus PgScoreStore::accountOfToken(const std::string& tokenDigest, StoredAccount& out) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    auto r = Params().text(tokenDigest).run(
        *c,
        "SELECT a.name_key, a.player_guid, a.password_hash, a.unlocked0, a.unlocked1, a.unlocked2,"
        " a.unlocked3, a.unlocked4, a.unlocked5 FROM tokens t"
        " JOIN accounts a ON a.name_key = t.name_key WHERE t.token_digest = $1");
    if (!r->ok()) return StoreStatus::Failed;
    if (r->rows() == 0) return StoreStatus::NotFound;
    readAccount(*r, out);
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                                        int32_t out[STORE_TIERS]) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    Params p;
    for (int i = 0; i < STORE_TIERS; ++i) p.integer(atLeast[i]);
    p.text(nameKey);
    // One statement: the row is raised and read under its own lock.
    auto r = p.run(*c,
                   "UPDATE accounts SET unlocked0 = GREATEST(unlocked0, $1), unlocked1 = GREATEST(unlocked1, $2),"
                   " unlocked2 = GREATEST(unlocked2, $3), unlocked3 = GREATEST(unlocked3, $4),"
                   " unlocked4 = GREATEST(unlocked4, $5), unlocked5 = GREATEST(unlocked5, $6)"
                   " WHERE name_key = $7"
                   " RETURNING unlocked0, unlocked1, unlocked2, unlocked3, unlocked4, unlocked5");
    if (!r->ok()) return StoreStatus::Failed;
    if (r->rows() == 0) return StoreStatus::NotFound;
    for (int i = 0; i < STORE_TIERS; ++i) out[i] = static_cast<int32_t>(r->integer(0, i));
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) {
    held.assign(replays.size(), false);
    if (replays.empty()) return StoreStatus::Ok;
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    // One statement, so the answers agree with each other; the identities go
    // as one array parameter of hexadecimal digits.
    std::string array = "{";
    for (size_t i = 0; i < replays.size(); ++i) array += (i ? "," : "") + replays[i].getString();
    array += "}";
    auto r = Params().text(array).run(*c, "SELECT replay_hash FROM replays WHERE replay_hash = ANY($1::TEXT[])");
    if (!r->ok()) return StoreStatus::Failed;
    // A set of the rows found, not a scan of the request per row: a sync may
    // offer thousands of identities, most of them held.
    std::set<MD5Hash> found;
    for (int row = 0; row < r->rows(); ++row) found.insert(r->hash(row, 0));
    for (size_t i = 0; i < replays.size(); ++i) held[i] = found.count(replays[i]) != 0;
    return StoreStatus::Ok;
}

namespace {

// A verified replay, inside the caller's transaction: its row (nothing more
// when the identity is held; `inserted` says which), and the best score with
// its bytes when it beats the uploader's.
StoreStatus insertVerified(PgScoreStore::Connection& db, const VerifiedReplay& rep, int64_t now, bool& becameBest,
                           bool& inserted) {
    becameBest = inserted = false;
    const std::string replayHex = rep.replayHash.getString(), levelHex = rep.levelHash.getString();
    // Two instances storing the same replay: the second waits here for the
    // first to commit and then inserts nothing, so it counts once.
    auto mine = Params()
                    .text(replayHex)
                    .text(rep.nameKey)
                    .text(levelHex)
                    .integer(rep.timeMs)
                    .integer(now)
                    .hash(rep.pathDigest)
                    .run(db,
                         "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason,"
                         " uploaded_at, path_digest) VALUES ($1, $2, $3, $4, 1, NULL, $5, $6)"
                         " ON CONFLICT (replay_hash) DO NOTHING");
    if (!mine->ok()) return StoreStatus::Failed;
    if (mine->affected() == 0) return StoreStatus::Ok;  // already held
    inserted = true;
    // One player's uploads take turns from here on: the best is read and
    // replaced by one of them at a time.
    if (!Params().text(rep.nameKey).run(db, "SELECT 1 FROM accounts WHERE name_key = $1 FOR UPDATE")->ok())
        return StoreStatus::Failed;
    std::string oldReplay;
    {
        auto best = Params()
                        .text(levelHex)
                        .text(rep.nameKey)
                        .run(db, "SELECT time_ms, replay_hash FROM scores WHERE level_hash = $1 AND name_key = $2");
        if (!best->ok()) return StoreStatus::Failed;
        if (best->rows() == 1) {
            if (best->integer(0, 0) <= rep.timeMs) return StoreStatus::Ok;  // not better: identity only
            oldReplay = best->text(0, 1);
        }
    }
    if (!Params()
             .text(replayHex)
             .bytes(rep.bytes)
             .run(db, "INSERT INTO replay_files (replay_hash, bytes) VALUES ($1, $2)")
             ->ok())
        return StoreStatus::Failed;
    if (!Params()
             .text(levelHex)
             .text(rep.nameKey)
             .integer(rep.timeMs)
             .text(replayHex)
             .integer(now)
             .run(db,
                  "INSERT INTO scores (level_hash, name_key, time_ms, replay_hash, achieved_at)"
                  " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (level_hash, name_key) DO UPDATE SET"
                  " time_ms = excluded.time_ms, replay_hash = excluded.replay_hash,"
                  " achieved_at = excluded.achieved_at")
             ->ok())
        return StoreStatus::Failed;
    if (!oldReplay.empty() &&
        !Params().text(oldReplay).run(db, "DELETE FROM replay_files WHERE replay_hash = $1")->ok())
        return StoreStatus::Failed;
    becameBest = true;
    return StoreStatus::Ok;
}

StoreStatus insertRefused(PgScoreStore::Connection& db, const MD5Hash& replayHash, const std::string& nameKey,
                          const std::string& reason, int64_t now) {
    return Params()
                   .hash(replayHash)
                   .text(nameKey)
                   .text(reason)
                   .integer(now)
                   .run(db,
                        "INSERT INTO replays (replay_hash, name_key, level_hash, time_ms, state, reason, uploaded_at)"
                        " VALUES ($1, $2, NULL, NULL, 2, $3, $4) ON CONFLICT (replay_hash) DO NOTHING")
                   ->ok()
               ? StoreStatus::Ok
               : StoreStatus::Failed;
}

}  // namespace

StoreStatus PgScoreStore::addVerifiedReplay(const VerifiedReplay& rep, int64_t now, bool& becameBest) {
    becameBest = false;
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return inTransaction(*c, [&](Connection& db) {
        bool inserted;
        return insertVerified(db, rep, now, becameBest, inserted);
    });
}

StoreStatus PgScoreStore::addVerifiedUnlessCopied(const VerifiedReplay& rep, int64_t now,
                                                  const std::string& copyReason, bool& becameBest, bool& copied,
                                                  RunHolder& holder) {
    becameBest = copied = false;
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return inTransaction(*c, [&](Connection& db) {
        becameBest = copied = false;
        auto held = Params().hash(rep.replayHash).run(db, "SELECT 1 FROM replays WHERE replay_hash = $1");
        if (!held->ok()) return StoreStatus::Failed;
        if (held->rows() > 0) return StoreStatus::Ok;
        // Two instances claiming one path at once: the second waits on the key
        // for the first to commit, then finds the first's row.
        if (!Params()
                 .hash(rep.pathDigest)
                 .text(rep.nameKey)
                 .hash(rep.replayHash)
                 .integer(now)
                 .run(db,
                      "INSERT INTO run_paths (path_digest, name_key, replay_hash, first_at) VALUES ($1, $2, $3, $4)"
                      " ON CONFLICT (path_digest) DO NOTHING")
                 ->ok())
            return StoreStatus::Failed;
        auto first =
            Params().hash(rep.pathDigest).run(db, "SELECT name_key, replay_hash FROM run_paths WHERE path_digest = $1");
        if (first->rows() != 1) return StoreStatus::Failed;
        holder.nameKey = first->text(0, 0);
        holder.replayHash = first->hash(0, 1);
        bool inserted;
        if (holder.nameKey == rep.nameKey) return insertVerified(db, rep, now, becameBest, inserted);
        copied = true;
        return insertRefused(db, rep.replayHash, rep.nameKey, copyReason, now);
    });
}

StoreStatus PgScoreStore::addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                           const std::string& reason, int64_t now) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return insertRefused(*c, replayHash, nameKey, reason, now);
}

StoreStatus PgScoreStore::bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) {
    out.clear();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    auto r = Params().hash(levelHash).integer(limit < 0 ? 0 : limit).run(
        *c,
        "SELECT s.time_ms, a.player_guid, s.replay_hash FROM scores s"
        " JOIN accounts a ON a.name_key = s.name_key WHERE s.level_hash = $1"
        " ORDER BY s.time_ms, s.achieved_at, s.replay_hash LIMIT $2");
    if (!r->ok()) return StoreStatus::Failed;
    for (int row = 0; row < r->rows(); ++row) {
        StoredScore s;
        s.timeMs = static_cast<int32_t>(r->integer(row, 0));
        s.playerGUID = r->hash(row, 1);
        s.replayHash = r->hash(row, 2);
        out.push_back(s);
    }
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::replayBytes(const MD5Hash& replayHash, std::vector<uint8_t>& out) {
    out.clear();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    // The column in binary: the bytes as stored, no escaping to undo.
    auto r = Params().hash(replayHash).run(*c, "SELECT bytes FROM replay_files WHERE replay_hash = $1", 1);
    if (!r->ok()) return StoreStatus::Failed;
    if (r->rows() == 0) return StoreStatus::NotFound;
    const std::string bytes = r->text(0, 0);
    out.assign(bytes.begin(), bytes.end());
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) {
    out.clear();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    auto r = Params().text(nameKey).run(*c, "SELECT level_hash FROM scores WHERE name_key = $1 ORDER BY level_hash");
    if (!r->ok()) return StoreStatus::Failed;
    for (int row = 0; row < r->rows(); ++row) out.push_back(r->hash(row, 0));
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                                       ThrottleState& after) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    // One upsert: instances counting the same key at once each add one.
    auto r = Params().text(key).integer(now).integer(windowSeconds).run(
        *c,
        "INSERT INTO throttles (throttle_key, event_count, window_start, last_at) VALUES ($1, 1, $2, $2)"
        " ON CONFLICT (throttle_key) DO UPDATE SET"
        " event_count = CASE WHEN throttles.window_start + $3 < excluded.last_at THEN 1"
        "  ELSE throttles.event_count + 1 END,"
        " window_start = CASE WHEN throttles.window_start + $3 < excluded.last_at"
        "  THEN excluded.last_at ELSE throttles.window_start END,"
        " last_at = excluded.last_at"
        " RETURNING event_count, window_start, last_at");
    if (r->rows() != 1) return StoreStatus::Failed;
    after.count = r->integer(0, 0);
    after.windowStart = r->integer(0, 1);
    after.lastAt = r->integer(0, 2);
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::readThrottle(const std::string& key, ThrottleState& out) {
    out = ThrottleState();
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    auto r = Params().text(key).run(
        *c, "SELECT event_count, window_start, last_at FROM throttles WHERE throttle_key = $1");
    if (!r->ok()) return StoreStatus::Failed;
    if (r->rows() == 1) {
        out.count = r->integer(0, 0);
        out.windowStart = r->integer(0, 1);
        out.lastAt = r->integer(0, 2);
    }
    return StoreStatus::Ok;
}

StoreStatus PgScoreStore::clearThrottle(const std::string& key) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return Params().text(key).run(*c, "DELETE FROM throttles WHERE throttle_key = $1")->ok() ? StoreStatus::Ok
                                                                                            : StoreStatus::Failed;
}

StoreStatus PgScoreStore::chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                                         int64_t windowSeconds, bool& charged) {
    charged = false;
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    return inTransaction(*c, [&](Connection& db) {
        if (!Params()
                 .text(key)
                 .integer(now)
                 .run(db,
                      "INSERT INTO throttles (throttle_key, event_count, window_start, last_at) VALUES ($1, 0, $2, $2)"
                      " ON CONFLICT (throttle_key) DO NOTHING")
                 ->ok())
            return StoreStatus::Failed;
        // One statement decides and charges under the row's lock, so two
        // callers never both fit into the same room.
        auto r = Params().text(key).integer(amount).integer(limit).integer(now).integer(windowSeconds).run(
            db,
            "UPDATE throttles SET"
            " event_count = (CASE WHEN window_start + $5 < $4 THEN 0 ELSE event_count END) + $2,"
            " window_start = CASE WHEN window_start + $5 < $4 THEN $4 ELSE window_start END,"
            " last_at = $4"
            " WHERE throttle_key = $1 AND (CASE WHEN window_start + $5 < $4 THEN 0 ELSE event_count END) + $2 <= $3");
        if (!r->ok()) return StoreStatus::Failed;
        charged = r->affected() == 1;
        return StoreStatus::Ok;
    });
}
