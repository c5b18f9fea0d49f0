#include "sqlscorestore.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "schemamigrations.h"
#include "storestatements.h"

using S = StoreStatements;

namespace {

// A call waits this long for a free connection before it fails.
const auto POOL_WAIT = std::chrono::seconds(30);
// A transaction the database aborted to settle a race is run this many times
// in all before the call fails.
const int ATTEMPTS = 3;

// replays.fingerprints_state of a run whose fingerprints were filled in.
const int64_t FINGERPRINTS_NONE = 0, FINGERPRINTS_KEPT = 1;

StoreStatus okOrFailed(bool ok) { return ok ? StoreStatus::Ok : StoreStatus::Failed; }

void readAccount(const SqlRows& r, StoredAccount& out) {
    out.nameKey = r.text(0, 0);
    out.playerGUID = r.hash(0, 1);
    out.passwordHash = r.text(0, 2);
    for (int i = 0; i < STORE_TIERS; ++i) out.unlocked[i] = static_cast<int32_t>(r.integer(0, 3 + i));
}

// A score from its time, player and replay in three columns from `col` on.
StoredScore scoreAt(const SqlRows& r, size_t row, int col) {
    return {static_cast<int32_t>(r.integer(row, col)), r.hash(row, col + 1), r.hash(row, col + 2)};
}

void readThrottleRow(const SqlRows& r, ThrottleState& out) {
    out.count = r.integer(0, 0);
    out.windowStart = r.integer(0, 1);
    out.lastAt = r.integer(0, 2);
}

StoreStatus insertToken(StoreConnection& db, const std::string& nameKey, const std::string& tokenDigest,
                        int64_t now) {
    return okOrFailed(db.run(S::TOKEN_INSERT, SqlParams().text(tokenDigest).text(nameKey).integer(now)));
}

// Takes the level's turn for an upload (held to the commit) and gives the
// upload its place in the order the level's uploads were taken.
StoreStatus takeLevelTurn(StoreConnection& db, const MD5Hash& levelHash, int64_t now, int64_t& place) {
    SqlRows r;
    if (!db.run(S::LEVEL_LOCK, SqlParams().hash(levelHash).integer(now), &r) || r.size() != 1)
        return StoreStatus::Failed;
    place = r.integer(0, 0);
    return StoreStatus::Ok;
}

// A verified replay, inside the caller's transaction (which holds the level's
// turn and gave the upload its place): its row (nothing more when the
// identity is held, unless `judgingHeld` and it is held off the list;
// `inserted` says which), and the best score with its bytes when it beats
// the uploader's.
StoreStatus insertVerified(StoreConnection& db, const VerifiedReplay& rep, int64_t now, int64_t place,
                           bool withFingerprints, bool judgingHeld, bool& becameBest, bool& inserted) {
    becameBest = inserted = false;
    SqlParams p;
    p.hash(rep.replayHash)
        .text(rep.nameKey)
        .hash(rep.levelHash)
        .integer(rep.timeMs)
        .integer(now)
        .hash(rep.pathDigest);
    if (withFingerprints)
        p.integer(rep.fingerprints.empty() ? FINGERPRINTS_NONE : FINGERPRINTS_KEPT);
    else
        p.null();
    p.integer(place).integer(judgingHeld ? 1 : 0);
    if (withFingerprints)
        p.bytes(rep.keyChanges);
    else
        p.null();
    if (!db.run(S::REPLAY_INSERT_VERIFIED, p)) return StoreStatus::Failed;
    if (db.changes() == 0) return StoreStatus::Ok;  // already held
    inserted = true;
    // One player's uploads take turns from here on: the best is read and
    // replaced by one of them at a time.
    SqlRows best;
    if (!db.run(S::ACCOUNT_LOCK, SqlParams().text(rep.nameKey)) ||
        !db.run(S::SCORE_OF_PLAYER, SqlParams().hash(rep.levelHash).text(rep.nameKey), &best))
        return StoreStatus::Failed;
    std::string oldReplay;
    if (!best.empty()) {
        if (best.integer(0, 0) <= rep.timeMs) return StoreStatus::Ok;  // not better: identity only
        oldReplay = best.text(0, 1);
    }
    if (!db.run(S::REPLAY_FILE_INSERT, SqlParams().hash(rep.replayHash).bytes(rep.bytes)) ||
        !db.run(S::SCORE_UPSERT, SqlParams()
                                     .hash(rep.levelHash)
                                     .text(rep.nameKey)
                                     .integer(rep.timeMs)
                                     .hash(rep.replayHash)
                                     .integer(now)
                                     .integer(place)))
        return StoreStatus::Failed;
    if (!oldReplay.empty() && !db.run(S::REPLAY_FILE_DELETE, SqlParams().text(oldReplay)))
        return StoreStatus::Failed;
    becameBest = true;
    return StoreStatus::Ok;
}

// The fingerprints as the store keeps them: each uint64 as the int64 of the
// same bits.
std::vector<int64_t> asStored(const std::vector<uint64_t>& fingerprints) {
    std::vector<int64_t> out;
    out.reserve(fingerprints.size());
    for (uint64_t f : fingerprints) out.push_back(static_cast<int64_t>(f));
    return out;
}

StoreStatus insertFingerprints(StoreConnection& db, const std::string& levelHex, const MD5Hash& replayHash,
                               const std::vector<uint64_t>& fingerprints) {
    if (fingerprints.empty()) return StoreStatus::Ok;
    return okOrFailed(
        db.run(S::FINGERPRINTS_INSERT,
               SqlParams().text(levelHex).hash(replayHash).integerList(asStored(fingerprints))));
}

StoreStatus insertRefused(StoreConnection& db, const MD5Hash& replayHash, const std::string& nameKey,
                          const std::string& reason, int64_t now, bool judgingHeld = false) {
    return okOrFailed(db.run(S::REPLAY_INSERT_REFUSED, SqlParams()
                                                           .hash(replayHash)
                                                           .text(nameKey)
                                                           .text(reason)
                                                           .integer(now)
                                                           .integer(judgingHeld ? 1 : 0)));
}

}  // namespace

// What an upload read of its level before its write: the held runs it may
// have been made from, and the level's counts then (the uploads it had taken,
// the times its runs were altered otherwise).
struct HeldRunsRead {
    bool read = false;
    int64_t taken = 0, altered = 0;
    std::vector<HeldRun> runs;
};

namespace {

StoreStatus levelTurns(StoreConnection& db, const MD5Hash& levelHash, int64_t& taken, int64_t& altered) {
    SqlRows r;
    if (!db.run(S::LEVEL_TURNS, SqlParams().hash(levelHash), &r)) return StoreStatus::Failed;
    taken = r.empty() ? 0 : r.integer(0, 0);
    altered = r.empty() ? 0 : r.integer(0, 1);
    return StoreStatus::Ok;
}

// Appends the held runs of the uploads taken after the `since`th (-1: all) to `out`.
StoreStatus readHeldRuns(StoreConnection& db, const VerifiedReplay& rep, int64_t since, std::vector<HeldRun>& out) {
    SqlRows r;
    if (!db.run(S::COPY_CANDIDATES,
                SqlParams().hash(rep.levelHash).text(rep.nameKey).hash(rep.pathDigest).integer(since), &r))
        return StoreStatus::Failed;
    for (size_t row = 0; row < r.size(); ++row) {
        out.emplace_back();
        HeldRun& h = out.back();
        h.nameKey = r.text(row, 0);
        h.replayHash = r.hash(row, 1);
        h.samePath = !r.isNull(row, 2) && r.hash(row, 2) == rep.pathDigest;
        h.changesKnown = !r.isNull(row, 3);
        if (h.changesKnown) h.keyChanges = r.bytes(row, 3);
        h.takenOrder = r.integer(row, 4);
        h.timeMs = r.integer(row, 5);
    }
    return StoreStatus::Ok;
}

// The upload judged and stored inside the caller's transaction, which holds
// the level's turn and gave the upload its place: refused as a copy when the
// judge names a run of the level another account holds (`holder`), else
// stored as verified with its fingerprints and key changes. With
// `judgingHeld`, the upload is one held off the list until now. The judge is
// shown every run held now: those `before` read, when no run of the level
// was altered since but by being taken, with those taken since; otherwise
// all read again.
StoreStatus storeUnlessCopied(StoreConnection& db, const VerifiedReplay& rep, int64_t now, int64_t place,
                              bool judgingHeld, const std::string& copyReason, const CopyJudge& judge,
                              HeldRunsRead& before, bool& becameBest, bool& copied, RunHolder& holder) {
    int64_t taken = 0, altered = 0;
    // Without a judge nothing is a copy: nothing to read.
    if (judge && levelTurns(db, rep.levelHash, taken, altered) != StoreStatus::Ok) return StoreStatus::Failed;
    const bool stands = before.read && altered == before.altered;
    std::vector<HeldRun> again;
    std::vector<HeldRun>& candidates = stands ? before.runs : again;
    // `before` is left as it was read: the transaction may be run again.
    const size_t readBefore = before.runs.size();
    const StoreStatus found = judge ? readHeldRuns(db, rep, stands ? before.taken : -1, candidates) : StoreStatus::Ok;
    const long source = found != StoreStatus::Ok || candidates.empty() || !judge ? -1 : judge(candidates);
    if (source >= 0 && static_cast<size_t>(source) < candidates.size()) {
        holder.nameKey = candidates[static_cast<size_t>(source)].nameKey;
        holder.replayHash = candidates[static_cast<size_t>(source)].replayHash;
        copied = true;
    }
    if (stands) before.runs.resize(readBefore);
    if (found != StoreStatus::Ok) return StoreStatus::Failed;
    if (copied) return insertRefused(db, rep.replayHash, rep.nameKey, copyReason, now, judgingHeld);
    bool inserted;
    if (insertVerified(db, rep, now, place, true, judgingHeld, becameBest, inserted) != StoreStatus::Ok)
        return StoreStatus::Failed;
    if (!inserted) return StoreStatus::Ok;
    // A held upload now listed is a run its level's uploads are judged against.
    if (judgingHeld && !db.run(S::LEVEL_ALTERED, SqlParams().hash(rep.levelHash))) return StoreStatus::Failed;
    return insertFingerprints(db, rep.levelHash.getString(), rep.replayHash, rep.fingerprints);
}

// Whether the level holds a run the fill has yet to fill in, or a held upload.
StoreStatus levelUnfilled(StoreConnection& db, const MD5Hash& levelHash, bool& unfilled) {
    SqlRows r;
    if (!db.run(S::LEVEL_UNFILLED, SqlParams().hash(levelHash), &r)) return StoreStatus::Failed;
    unfilled = !r.empty();
    return StoreStatus::Ok;
}

// A run's level waits for the uploads being judged on it (and they for it):
// an upload that finds the level unfilled is held before the fill looks for
// held uploads, or finds the level filled in.
StoreStatus waitForLevel(StoreConnection& db, const SqlRows& level) {
    if (level.empty()) return StoreStatus::NotFound;
    return okOrFailed(db.run(S::LEVEL_WAIT, SqlParams().text(level.text(0, 0))));
}

}  // namespace

class SqlScoreStore::Lease {
public:
    explicit Lease(SqlScoreStore& s) : store(s) {
        std::unique_lock<std::mutex> guard(store.poolLock);
        if (!store.poolFreed.wait_for(
                guard, POOL_WAIT, [&] { return !store.idle.empty() || store.live < store.maxConnections; })) {
            store.say("store: no free connection after " + std::to_string(POOL_WAIT.count()) + " s");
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
            store.say(error);
            guard.lock();
            --store.live;
            store.poolFreed.notify_one();
        }
    }
    ~Lease() {
        if (!conn) return;
        // Only a connection fit to serve goes back; one left inside a
        // transaction would fail every call that takes it after.
        const bool keep = conn->reusable();
        if (!keep) store.say("store: a connection unfit to serve again is closed");
        std::lock_guard<std::mutex> guard(store.poolLock);
        if (keep)
            store.idle.push_back(std::move(conn));
        else
            --store.live;
        conn.reset();
        store.poolFreed.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return conn != nullptr; }
    StoreConnection& operator*() { return *conn; }

private:
    SqlScoreStore& store;
    std::unique_ptr<StoreConnection> conn;
};

SqlScoreStore::SqlScoreStore(Log l) : log(std::move(l)) {}

SqlScoreStore::~SqlScoreStore() = default;

void SqlScoreStore::say(const std::string& line) const { log(oneLine(line)); }

void SqlScoreStore::startPool(int bound, std::unique_ptr<StoreConnection> c) {
    std::lock_guard<std::mutex> guard(poolLock);
    maxConnections = std::max(1, bound);
    ++live;
    idle.push_back(std::move(c));
}

template <class Body>
StoreStatus SqlScoreStore::write(Body body) {
    Lease c(*this);
    if (!c) return StoreStatus::Failed;
    std::unique_lock<std::mutex> turn(writerTurn, std::defer_lock);
    if (oneWriterAtATime()) turn.lock();
    for (int attempt = 1;; ++attempt) {
        if (!mayWrite() || !(*c).begin()) return StoreStatus::Failed;
        StoreStatus s = body(*c);
        if (s == StoreStatus::Ok) {
            if (beforeCommit(*c) && (*c).commit()) {
                afterCommit();
                return StoreStatus::Ok;
            }
            s = StoreStatus::Failed;
        }
        const bool lostRace = (*c).lostRace();
        (*c).rollback();
        if (!lostRace) return s;
        if (attempt >= ATTEMPTS) {
            say("store: a transaction lost " + std::to_string(ATTEMPTS) + " races in a row and failed");
            return StoreStatus::Failed;
        }
    }
}

template <class Body>
StoreStatus SqlScoreStore::read(Body body) {
    Lease c(*this);
    return c ? body(*c) : StoreStatus::Failed;
}

int SqlScoreStore::migrate(StoreConnection& c, std::string& error) {
    auto fail = [&](int code, const std::string& what) {
        error = what + ": " + oneLine(c.lastError());
        c.rollback();
        return code;
    };
    if (!c.begin() || !c.lockForMigration() || !c.run(SCHEMA_MIGRATIONS_TABLE) || !c.commit())
        return fail(2, "schema_migrations");
    for (const SchemaMigration& m : sqliteMigrations()) {
        const std::string name = "migration " + std::to_string(m.version);
        if (!c.begin() || !c.lockForMigration()) return fail(3, name);
        SqlRows applied;
        bool ok = c.run(S::MIGRATION_APPLIED, SqlParams().integer(m.version), &applied);
        if (ok && applied.empty()) {
            for (const char* sql : m.statements) ok = ok && c.run(sql);
            ok = ok && c.run(S::MIGRATION_RECORD, SqlParams().integer(m.version).text(m.name).integer(
                                                      static_cast<int64_t>(std::time(nullptr))));
        }
        if (!ok || !c.commit()) return fail(4, name);
    }
    return 0;
}

int SqlScoreStore::schemaVersion() {
    int version = -1;
    read([&](StoreConnection& db) {
        SqlRows r;
        if (db.run(S::SCHEMA_VERSION, SqlParams(), &r) && r.size() == 1 && !r.isNull(0, 0))
            version = static_cast<int>(r.integer(0, 0));
        return StoreStatus::Ok;
    });
    return version;
}

StoreStatus SqlScoreStore::createAccount(const StoredAccount& a, const std::string& firstTokenDigest,
                                         int64_t now) {
    SqlParams p;
    p.text(a.nameKey).hash(a.playerGUID).text(a.passwordHash);
    for (int i = 0; i < STORE_TIERS; ++i) p.integer(a.unlocked[i]);
    p.integer(now);
    return write([&](StoreConnection& db) {
        if (!db.run(S::ACCOUNT_INSERT, p)) return StoreStatus::Failed;
        if (db.changes() != 1) return StoreStatus::Conflict;
        return firstTokenDigest.empty() ? StoreStatus::Ok : insertToken(db, a.nameKey, firstTokenDigest, now);
    });
}

StoreStatus SqlScoreStore::findAccount(const std::string& nameKey, StoredAccount& out) {
    return accountBy(S::ACCOUNT_FIND, nameKey, out);
}

StoreStatus SqlScoreStore::setPasswordHash(const std::string& nameKey, const std::string& passwordHash) {
    return write([&](StoreConnection& db) {
        return okOrFailed(db.run(S::ACCOUNT_SET_PASSWORD, SqlParams().text(passwordHash).text(nameKey)));
    });
}

StoreStatus SqlScoreStore::addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                                    int keepPerAccount) {
    return write([&](StoreConnection& db) {
        // One account's logins take turns from here on, so each new token's
        // place in the order of making is its own.
        if (!db.run(S::ACCOUNT_LOCK, SqlParams().text(nameKey)) ||
            insertToken(db, nameKey, tokenDigest, now) != StoreStatus::Ok)
            return StoreStatus::Failed;
        // The new token always stays.
        return okOrFailed(
            db.run(S::TOKEN_TRIM, SqlParams().text(nameKey).integer(std::max(1, keepPerAccount))));
    });
}

StoreStatus SqlScoreStore::accountOfToken(const std::string& tokenDigest, StoredAccount& out) {
    return accountBy(S::TOKEN_ACCOUNT, tokenDigest, out);
}

StoreStatus SqlScoreStore::accountBy(const char* sql, const std::string& key, StoredAccount& out) {
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(sql, SqlParams().text(key), &r)) return StoreStatus::Failed;
        if (r.empty()) return StoreStatus::NotFound;
        readAccount(r, out);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                                         int32_t out[STORE_TIERS]) {
    SqlParams p;
    for (int i = 0; i < STORE_TIERS; ++i) p.integer(atLeast[i]);
    p.text(nameKey);
    return write([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::ACCOUNT_RAISE_UNLOCKED, p, &r)) return StoreStatus::Failed;
        if (r.empty()) return StoreStatus::NotFound;
        for (int i = 0; i < STORE_TIERS; ++i) out[i] = static_cast<int32_t>(r.integer(0, i));
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) {
    held.assign(replays.size(), false);
    if (replays.empty()) return StoreStatus::Ok;
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::REPLAYS_HELD, SqlParams().hashList(replays), &r)) return StoreStatus::Failed;
        // A set of the rows found, not a scan of the request per row: a sync
        // may offer thousands of identities, most of them held.
        std::set<MD5Hash> found;
        for (size_t row = 0; row < r.size(); ++row) found.insert(r.hash(row, 0));
        for (size_t i = 0; i < replays.size(); ++i) held[i] = found.count(replays[i]) != 0;
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::addVerifiedReplay(const VerifiedReplay& rep, int64_t now, bool& becameBest) {
    becameBest = false;
    return write([&](StoreConnection& db) {
        bool inserted;
        int64_t place = 0;
        if (takeLevelTurn(db, rep.levelHash, now, place) != StoreStatus::Ok) return StoreStatus::Failed;
        return insertVerified(db, rep, now, place, false, false, becameBest, inserted);
    });
}

void SqlScoreStore::judgeBeforeWrite(const VerifiedReplay& rep, const CopyJudge& judge, bool unlessHeld,
                                     HeldRunsRead& out) {
    out = HeldRunsRead();
    if (!judge) return;
    const StoreStatus s = read([&](StoreConnection& db) {
        SqlRows known;
        if (unlessHeld) {
            if (!db.run(S::REPLAY_HELD, SqlParams().hash(rep.replayHash), &known)) return StoreStatus::Failed;
            if (!known.empty()) return StoreStatus::NotFound;
        }
        // The counts before the runs: whatever the runs show that came
        // after the counts is read again under the level's turn.
        if (levelTurns(db, rep.levelHash, out.taken, out.altered) != StoreStatus::Ok) return StoreStatus::Failed;
        return readHeldRuns(db, rep, -1, out.runs);
    });
    if (s != StoreStatus::Ok) {
        // The write reads them all itself.
        out = HeldRunsRead();
        return;
    }
    out.runs.erase(std::remove_if(out.runs.begin(), out.runs.end(),
                                  [&](const HeldRun& h) { return h.takenOrder > out.taken; }),
                   out.runs.end());
    out.read = true;
    if (!out.runs.empty()) judge(out.runs);
}

StoreStatus SqlScoreStore::addVerifiedUnlessCopied(const VerifiedReplay& rep, int64_t now,
                                                   const std::string& copyReason, const CopyJudge& judge,
                                                   bool& becameBest, bool& copied, RunHolder& holder) {
    becameBest = copied = false;
    HeldRunsRead before;
    judgeBeforeWrite(rep, judge, true, before);
    return write([&](StoreConnection& db) {
        becameBest = copied = false;
        SqlRows held;
        if (!db.run(S::REPLAY_HELD, SqlParams().hash(rep.replayHash), &held)) return StoreStatus::Failed;
        if (!held.empty()) return StoreStatus::Ok;
        int64_t place = 0;
        if (takeLevelTurn(db, rep.levelHash, now, place) != StoreStatus::Ok) return StoreStatus::Failed;
        return storeUnlessCopied(db, rep, now, place, false, copyReason, judge, before, becameBest, copied,
                                 holder);
    });
}

StoreStatus SqlScoreStore::runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) {
    out.clear();
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::RUNS_UNPRINTED, SqlParams().integer(std::max(0, limit)), &r))
            return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row)
            out.push_back({r.hash(row, 0), r.hash(row, 1), r.text(row, 2), r.bytes(row, 3)});
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::setRunFingerprints(const MD5Hash& replayHash, const MD5Hash& pathDigest,
                                              const std::vector<uint64_t>& fingerprints,
                                              const std::vector<uint8_t>& keyChanges) {
    return write([&](StoreConnection& db) {
        SqlRows level;
        if (!db.run(S::FINGERPRINTS_SET,
                    SqlParams()
                        .hash(replayHash)
                        .hash(pathDigest)
                        .integer(fingerprints.empty() ? FINGERPRINTS_NONE : FINGERPRINTS_KEPT)
                        .bytes(keyChanges),
                    &level))
            return StoreStatus::Failed;
        const StoreStatus waited = waitForLevel(db, level);
        if (waited != StoreStatus::Ok) return waited;
        // A run filled in is one its level's uploads are judged against anew.
        if (!db.run(S::LEVEL_ALTERED, SqlParams().text(level.text(0, 0)))) return StoreStatus::Failed;
        return insertFingerprints(db, level.text(0, 0), replayHash, fingerprints);
    });
}

StoreStatus SqlScoreStore::passOverRun(const MD5Hash& replayHash) {
    return write([&](StoreConnection& db) {
        SqlRows level;
        if (!db.run(S::RUN_PASS_OVER, SqlParams().hash(replayHash), &level)) return StoreStatus::Failed;
        return waitForLevel(db, level);
    });
}

StoreStatus SqlScoreStore::retryPassedOverRuns() {
    return write([&](StoreConnection& db) { return okOrFailed(db.run(S::RUNS_RETRY_PASSED_OVER, SqlParams())); });
}

StoreStatus SqlScoreStore::holdWhileLevelUnfilled(const VerifiedReplay& rep, int64_t now, bool& held) {
    held = false;
    // Nearly always the level is filled in: a read, and no write, says so.
    bool unfilled = false;
    const StoreStatus looked = read([&](StoreConnection& db) { return levelUnfilled(db, rep.levelHash, unfilled); });
    if (looked != StoreStatus::Ok || !unfilled) return looked;
    return write([&](StoreConnection& db) {
        held = false;
        SqlRows known;
        int64_t place = 0;
        if (!db.run(S::REPLAY_HELD, SqlParams().hash(rep.replayHash), &known)) return StoreStatus::Failed;
        if (!known.empty()) return StoreStatus::Ok;
        // Under the level's turn: the fill may have filled it in meanwhile.
        if (takeLevelTurn(db, rep.levelHash, now, place) != StoreStatus::Ok ||
            levelUnfilled(db, rep.levelHash, unfilled) != StoreStatus::Ok)
            return StoreStatus::Failed;
        if (!unfilled) return StoreStatus::Ok;
        if (!db.run(S::REPLAY_INSERT_HELD, SqlParams()
                                               .hash(rep.replayHash)
                                               .text(rep.nameKey)
                                               .hash(rep.levelHash)
                                               .integer(rep.timeMs)
                                               .integer(now)
                                               .hash(rep.pathDigest)
                                               .integer(place)) ||
            !db.run(S::HELD_BYTES_INSERT, SqlParams().hash(rep.replayHash).bytes(rep.bytes)))
            return StoreStatus::Failed;
        held = true;
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::heldUploadsReady(int limit, std::vector<UnprintedRun>& out) {
    out.clear();
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::HELD_READY, SqlParams().integer(std::max(0, limit)), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row)
            out.push_back({r.hash(row, 0), r.hash(row, 1), r.text(row, 2), r.bytes(row, 3)});
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::releaseHeldUpload(const VerifiedReplay& rep, const std::string& copyReason,
                                             const CopyJudge& judge, bool& becameBest, bool& copied,
                                             RunHolder& holder) {
    becameBest = copied = false;
    HeldRunsRead before;
    judgeBeforeWrite(rep, judge, false, before);
    return write([&](StoreConnection& db) {
        becameBest = copied = false;
        SqlRows taken;
        if (!db.run(S::LEVEL_WAIT, SqlParams().hash(rep.levelHash)) ||
            !db.run(S::HELD_BYTES_DELETE, SqlParams().hash(rep.replayHash)) ||
            !db.run(S::HELD_TAKE, SqlParams().hash(rep.replayHash), &taken))
            return StoreStatus::Failed;
        if (taken.empty()) return StoreStatus::NotFound;
        return storeUnlessCopied(db, rep, taken.integer(0, 0), taken.integer(0, 1), true, copyReason, judge,
                                 before, becameBest, copied, holder);
    });
}

StoreStatus SqlScoreStore::dropHeldUpload(const MD5Hash& replayHash) {
    return write([&](StoreConnection& db) {
        if (!db.run(S::HELD_BYTES_DELETE, SqlParams().hash(replayHash)) ||
            !db.run(S::HELD_FORGET, SqlParams().hash(replayHash)))
            return StoreStatus::Failed;
        return db.changes() == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                            const std::string& reason, int64_t now) {
    return write([&](StoreConnection& db) { return insertRefused(db, replayHash, nameKey, reason, now); });
}

StoreStatus SqlScoreStore::bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) {
    out.clear();
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::SCORES_BEST, SqlParams().hash(levelHash).integer(std::max(0, limit)), &r))
            return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row) out.push_back(scoreAt(r, row, 0));
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                              std::vector<std::vector<StoredScore>>& out) {
    out.assign(levels.size(), {});
    if (levels.empty() || limit <= 0) return StoreStatus::Ok;
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::SCORES_BEST_OF_LEVELS, SqlParams().hashList(levels).integer(limit), &r))
            return StoreStatus::Failed;
        // The rows come level by level; a level named twice gets its scores twice.
        std::map<MD5Hash, std::vector<StoredScore>> byLevel;
        for (size_t row = 0; row < r.size(); ++row)
            byLevel[r.hash(row, 0)].push_back(scoreAt(r, row, 1));
        for (size_t i = 0; i < levels.size(); ++i) {
            auto found = byLevel.find(levels[i]);
            if (found != byLevel.end()) out[i] = found->second;
        }
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::replaySizes(const std::vector<MD5Hash>& replays, std::map<MD5Hash, size_t>& out) {
    out.clear();
    if (replays.empty()) return StoreStatus::Ok;
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::REPLAY_FILE_SIZES, SqlParams().hashList(replays), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row)
            out[r.hash(row, 0)] = static_cast<size_t>(std::max<int64_t>(0, r.integer(row, 1)));
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::replaysBytes(const std::vector<MD5Hash>& replays,
                                        std::map<MD5Hash, std::vector<uint8_t>>& out) {
    out.clear();
    if (replays.empty()) return StoreStatus::Ok;
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::REPLAY_FILES_BYTES, SqlParams().hashList(replays), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row) out[r.hash(row, 0)] = r.bytes(row, 1);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) {
    out.clear();
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::LEVELS_WON, SqlParams().text(nameKey), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row) out.push_back(r.hash(row, 0));
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                                        ThrottleState& after) {
    return write([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::THROTTLE_PRUNE, SqlParams().integer(now)) ||
            !db.run(S::THROTTLE_BUMP,
                    SqlParams().text(key).integer(now).integer(windowSeconds).integer(now + windowSeconds), &r) ||
            r.size() != 1)
            return StoreStatus::Failed;
        readThrottleRow(r, after);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::readThrottle(const std::string& key, ThrottleState& out) {
    out = ThrottleState();
    return read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::THROTTLE_READ, SqlParams().text(key), &r)) return StoreStatus::Failed;
        if (!r.empty()) readThrottleRow(r, out);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlScoreStore::clearThrottle(const std::string& key) {
    return write(
        [&](StoreConnection& db) { return okOrFailed(db.run(S::THROTTLE_CLEAR, SqlParams().text(key))); });
}

StoreStatus SqlScoreStore::chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                                          int64_t windowSeconds, bool& charged) {
    charged = false;
    if (amount < 1) {
        say("store: a charge of " + std::to_string(amount) + " under " + key + " refused");
        return StoreStatus::Ok;
    }
    return write([&](StoreConnection& db) {
        charged = false;
        if (!db.run(S::THROTTLE_PRUNE, SqlParams().integer(now)) ||
            !db.run(S::THROTTLE_MAKE, SqlParams().text(key).integer(now).integer(now + windowSeconds)) ||
            !db.run(S::THROTTLE_CHARGE, SqlParams()
                                            .text(key)
                                            .integer(amount)
                                            .integer(limit)
                                            .integer(now)
                                            .integer(windowSeconds)
                                            .integer(now + windowSeconds)))
            return StoreStatus::Failed;
        charged = db.changes() == 1;
        return StoreStatus::Ok;
    });
}
