#include "runrows.h"

#include <map>

#include "storestatements.h"

using S = StoreStatements;

namespace {

StoreStatus okOrFailed(bool ok) { return ok ? StoreStatus::Ok : StoreStatus::Failed; }

// The rows kept for a while that a statement removed (each row its
// address, as RETURNING gave it) taken off their addresses' counts and the
// total.
bool uncount(WriteTransaction& db, const SqlRows& gone) {
    if (gone.empty()) return true;
    std::map<std::string, int64_t> byAddress;
    for (size_t i = 0; i < gone.size(); ++i) ++byAddress[gone.isNull(i, 0) ? std::string() : gone.text(i, 0)];
    for (const auto& a : byAddress)
        if (!db.run(S::KEPT_ROWS_REMOVED, SqlParams().text(a.first).integer(a.second)) ||
            !db.run(S::KEPT_ROWS_EMPTY_DELETE, SqlParams().text(a.first)))
            return false;
    return db.run(S::KEPT_TOTAL_ADD, SqlParams().integer(-static_cast<int64_t>(gone.size())));
}

}  // namespace

bool removeExpired(WriteTransaction& db, int64_t now) {
    SqlRows total, gone;
    return db.run(S::KEPT_TOTAL_LOCK, SqlParams(), &total) &&
           db.run(S::REPLAYS_EXPIRED_DELETE, SqlParams().integer(now).integer(RunStore::EXPIRED_ROWS_PER_WRITE),
                  &gone) &&
           uncount(db, gone);
}

bool countKept(WriteTransaction& db, const MD5Hash& replayHash) {
    SqlRows total;
    if (!db.run(S::KEPT_ROW_COUNT, SqlParams().hash(replayHash)) ||
        !db.run(S::KEPT_TOTAL_ADD, SqlParams().integer(1)) ||
        !db.run(S::KEPT_TOTAL_READ, SqlParams(), &total) || total.empty())
        return false;
    int64_t rows = total.integer(0, 0);
    const int64_t bound = total.integer(0, 1);
    // Past the bound, the address holding the most gives its oldest: one
    // row a write as rows come, a few more while a lowered bound is reached.
    for (int i = 0; i < RunStore::EXPIRED_ROWS_PER_WRITE && rows > bound; ++i) {
        SqlRows largest, gone;
        if (!db.run(S::KEPT_LARGEST, SqlParams(), &largest)) return false;
        if (largest.empty()) break;
        if (!db.run(S::KEPT_OLDEST_DELETE, SqlParams().text(largest.text(0, 0)), &gone) || !uncount(db, gone))
            return false;
        if (gone.empty()) break;
        rows -= static_cast<int64_t>(gone.size());
    }
    return true;
}

namespace {

// The superseded bests of the uploader on the turn's level past
// RunStore::SUPERSEDED_KEPT removed, in the write that superseded one more.
StoreStatus trimSuperseded(const LevelTurn& turn, const VerifiedReplay& rep) {
    WriteTransaction& db = turn.write();
    if (!db.run(S::SUPERSEDED_TRIM,
                SqlParams().hash(rep.levelHash).text(rep.nameKey).integer(RunStore::SUPERSEDED_KEPT)))
        return StoreStatus::Failed;
    // A run the level's uploads were judged against is gone: one that read
    // them before its write reads them again, never judged against it.
    return db.changes() == 0 ? StoreStatus::Ok : turn.altered();
}

}  // namespace

int64_t fingerprintsState(const std::vector<uint64_t>& fingerprints) { return fingerprints.empty() ? 0 : 1; }

StoreStatus insertVerified(const LevelTurn& turn, const VerifiedReplay& rep, bool withFingerprints,
                           int64_t judgedAt, bool& becameBest, bool& inserted) {
    becameBest = inserted = false;
    WriteTransaction& db = turn.write();
    const int64_t now = turn.takenAt();
    SqlParams p;
    p.hash(rep.replayHash)
        .text(rep.nameKey)
        .hash(rep.levelHash)
        .integer(rep.timeMs)
        .integer(now)
        .hash(rep.pathDigest);
    if (withFingerprints)
        p.integer(fingerprintsState(rep.fingerprints));
    else
        p.null();
    p.integer(turn.place()).integer(turn.judgingHeld() ? 1 : 0);
    if (withFingerprints)
        p.bytes(rep.keyChanges);
    else
        p.null();
    p.text(rep.keptBy);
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
        // Not better: its identity only, for a while from its judgement
        // (a held upload's, not its upload's: one held over that long would
        // go at the next write, to be asked for and played again). Only
        // such a write takes the count of those rows (a new best takes no
        // turn with them).
        if (best.integer(0, 0) <= rep.timeMs)
            return okOrFailed(removeExpired(db, judgedAt) && db.run(S::REPLAY_UNLISTED, SqlParams().hash(rep.replayHash).integer(
                                                             judgedAt + RunStore::UNLISTED_KEPT_SECONDS)) &&
                              countKept(db, rep.replayHash));
        oldReplay = best.text(0, 1);
    }
    if (!db.run(S::REPLAY_FILE_INSERT, SqlParams().hash(rep.replayHash).bytes(rep.bytes)) ||
        !db.run(S::SCORE_UPSERT, SqlParams()
                                     .hash(rep.levelHash)
                                     .text(rep.nameKey)
                                     .integer(rep.timeMs)
                                     .hash(rep.replayHash)
                                     .integer(now)
                                     .integer(turn.place())))
        return StoreStatus::Failed;
    if (!oldReplay.empty() && (!db.run(S::REPLAY_FILE_DELETE, SqlParams().text(oldReplay)) ||
                               trimSuperseded(turn, rep) != StoreStatus::Ok))
        return StoreStatus::Failed;
    becameBest = true;
    return StoreStatus::Ok;
}

SqlParams& withSource(SqlParams& p, const RunHolder* copies) {
    if (!copies) return p.null().null();
    return p.hash(copies->replayHash).text(copies->nameKey);
}

StoreStatus insertRefused(WriteTransaction& tx, const MD5Hash& replayHash, const std::string& nameKey,
                          const std::string& keptBy, const std::string& reason, int64_t now, int64_t keptSeconds,
                          bool judgingHeld, const RunHolder* copies) {
    SqlParams p;
    p.hash(replayHash).text(nameKey).text(reason).integer(now).integer(judgingHeld ? 1 : 0);
    withSource(p, copies).integer(now + keptSeconds).text(keptBy);
    if (!removeExpired(tx, now) || !tx.run(S::REPLAY_INSERT_REFUSED, p)) return StoreStatus::Failed;
    return okOrFailed(tx.changes() == 0 || countKept(tx, replayHash));
}
