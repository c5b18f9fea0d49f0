#include "sqlrunstore.h"

#include <algorithm>
#include <set>
#include <utility>

#include "levelturn.h"
#include "runrows.h"
#include "storestatements.h"
#include "uploadjudgement.h"

using S = StoreStatements;

namespace {

StoreStatus okOrFailed(bool ok) { return ok ? StoreStatus::Ok : StoreStatus::Failed; }

// A score from its time, player and replay in three columns from `col` on.
StoredScore scoreAt(const SqlRows& r, size_t row, int col) {
    return {static_cast<int32_t>(r.integer(row, col)), r.hash(row, col + 1), r.hash(row, col + 2)};
}

// Whether the store holds the identity at all (verified, refused, superseded or held).
StoreStatus identityHeld(StoreConnection& db, const MD5Hash& replayHash, bool& held) {
    SqlRows r;
    if (!db.run(S::REPLAY_HELD, SqlParams().hash(replayHash), &r)) return StoreStatus::Failed;
    held = !r.empty();
    return StoreStatus::Ok;
}

// Whether the level holds a run the fill has yet to fill in, or a held upload.
StoreStatus levelUnfilled(StoreConnection& db, const MD5Hash& levelHash, bool& unfilled) {
    SqlRows r;
    if (!db.run(S::LEVEL_UNFILLED, SqlParams().hash(levelHash), &r)) return StoreStatus::Failed;
    unfilled = !r.empty();
    return StoreStatus::Ok;
}

// The run's path and key changes set, filled in; `level` the level its row
// names (none: no verified run of that identity).
StoreStatus setPrints(WriteTransaction& tx, const MD5Hash& replayHash, const MD5Hash& pathDigest,
                      const std::vector<uint64_t>& fingerprints, const std::vector<uint8_t>& keyChanges,
                      SqlRows& level) {
    return okOrFailed(tx.run(
        S::FINGERPRINTS_SET,
        SqlParams().hash(replayHash).hash(pathDigest).integer(fingerprintsState(fingerprints)).bytes(keyChanges),
        &level));
}

// The place of a verified run in the order its level's uploads were taken;
// NotFound when the store holds no verified run of that identity.
StoreStatus storedPlace(StoreConnection& db, const MD5Hash& replayHash, int64_t& place) {
    SqlRows r;
    if (!db.run(S::STORED_RUN_PLACE, SqlParams().hash(replayHash), &r)) return StoreStatus::Failed;
    if (r.empty()) return StoreStatus::NotFound;
    place = r.integer(0, 0);
    return StoreStatus::Ok;
}

// What the runs the level took before its `place`th upload still lack.
enum class EarlierRuns { Read, Unfilled, PassedOver };
StoreStatus earlierRuns(StoreConnection& db, const MD5Hash& levelHash, int64_t place, EarlierRuns& out) {
    SqlRows r;
    if (!db.run(S::EARLIER_RUN_UNREAD, SqlParams().hash(levelHash).integer(place), &r)) return StoreStatus::Failed;
    out = r.empty() || r.isNull(0, 0) ? EarlierRuns::Read
          : r.integer(0, 0) == 2      ? EarlierRuns::PassedOver
                                      : EarlierRuns::Unfilled;
    return StoreStatus::Ok;
}

}  // namespace

StoreStatus SqlRunStore::replaysFound(const char* sql, const std::vector<MD5Hash>& replays,
                                      std::vector<bool>& found) {
    found.assign(replays.size(), false);
    if (replays.empty()) return StoreStatus::Ok;
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(sql, SqlParams().hashList(replays), &r)) return StoreStatus::Failed;
        // A set of the rows found, not a scan of the request per row: a sync
        // may offer thousands of identities, most of them held.
        std::set<MD5Hash> rows;
        for (size_t row = 0; row < r.size(); ++row) rows.insert(r.hash(row, 0));
        for (size_t i = 0; i < replays.size(); ++i) found[i] = rows.count(replays[i]) != 0;
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) {
    return replaysFound(S::REPLAYS_HELD, replays, held);
}

StoreStatus SqlRunStore::addVerifiedReplay(const VerifiedReplay& rep, int64_t now, bool& becameBest) {
    becameBest = false;
    return store.write([&](WriteTransaction& tx) {
        return LevelTurn::take(tx, rep.levelHash, now, [&](const LevelTurn& turn) {
            bool inserted;
            return insertVerified(turn, rep, false, now, becameBest, inserted);
        });
    });
}

StoreStatus SqlRunStore::addVerifiedUnlessCopied(const VerifiedReplay& rep, int64_t now,
                                                 const std::string& copyReason, const CopyJudge& judge,
                                                 bool& becameBest, bool& copied, RunHolder& holder) {
    UploadJudgement judgement = UploadJudgement::beforeWrite(store, rep, judge, true);
    return writeUnlessCopied(rep, now, copyReason, judgement, becameBest, copied, holder);
}

StoreStatus SqlRunStore::addJudgedUnlessCopied(const VerifiedReplay& rep, int64_t now,
                                               const std::string& copyReason, const CopyJudge& judge,
                                               const LevelCounts& readAt, std::vector<HeldRun> shown,
                                               bool& becameBest, bool& copied, RunHolder& holder) {
    UploadJudgement judgement = UploadJudgement::afterParts(store, rep, judge, readAt, std::move(shown));
    return writeUnlessCopied(rep, now, copyReason, judgement, becameBest, copied, holder);
}

StoreStatus SqlRunStore::writeUnlessCopied(const VerifiedReplay& rep, int64_t now, const std::string& copyReason,
                                           UploadJudgement& judgement, bool& becameBest, bool& copied,
                                           RunHolder& holder) {
    becameBest = copied = false;
    return store.write([&](WriteTransaction& tx) {
        becameBest = copied = false;
        bool held = false;
        if (identityHeld(tx.connection(), rep.replayHash, held) != StoreStatus::Ok)
            return StoreStatus::Failed;
        if (held) return StoreStatus::Ok;
        return LevelTurn::take(tx, rep.levelHash, now, [&](const LevelTurn& turn) {
            return judgement.storeUnlessCopied(turn, now, copyReason, becameBest, copied, holder);
        });
    });
}

StoreStatus SqlRunStore::copyCandidates(const VerifiedReplay& rep, std::vector<HeldRun>& held,
                                        const std::vector<MD5Hash>* only, LevelCounts* counts) {
    return UploadJudgement::readCandidates(store, rep, held, only, counts);
}

StoreStatus SqlRunStore::unprintedRuns(const char* sql, const SqlParams& params, std::vector<UnprintedRun>& out) {
    out.clear();
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(sql, params, &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row)
            out.push_back({r.hash(row, 0), r.hash(row, 1), r.text(row, 2), r.bytes(row, 3)});
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) {
    return unprintedRuns(S::RUNS_UNPRINTED, SqlParams().integer(std::max(0, limit)), out);
}

StoreStatus SqlRunStore::setRunFingerprints(const MD5Hash& replayHash, const MD5Hash& pathDigest,
                                            const std::vector<uint64_t>& fingerprints,
                                            const std::vector<uint8_t>& keyChanges) {
    return store.write([&](WriteTransaction& tx) {
        SqlRows level;
        if (setPrints(tx, replayHash, pathDigest, fingerprints, keyChanges, level) != StoreStatus::Ok)
            return StoreStatus::Failed;
        if (level.empty()) return StoreStatus::NotFound;
        // The run's level waits for the uploads being judged on it (and they
        // for it): a run filled in is one its level's uploads are judged
        // against anew.
        return LevelTurn::waitFor(tx, level.text(0, 0), [](const LevelTurn& turn) { return turn.altered(); });
    });
}

StoreStatus SqlRunStore::fillInUnlessCopied(const VerifiedReplay& run, int64_t place, int64_t now,
                                            const std::string& copyReason, const CopyJudge& judge, bool& copied,
                                            RunHolder& holder) {
    copied = false;
    // Judged against the runs taken before it, as an upload is.
    UploadJudgement judgement = UploadJudgement::beforeWrite(store, run, judge, false, place);
    bool waits = false;
    const StoreStatus done = store.write([&](WriteTransaction& tx) {
        copied = waits = false;
        return LevelTurn::waitFor(tx, run.levelHash.getString(), [&](const LevelTurn& turn) {
            int64_t stillAt = 0;
            const StoreStatus still = storedPlace(tx.connection(), run.replayHash, stillAt);
            if (still != StoreStatus::Ok) return still;
            // The runs are read below the place given: judged against no
            // others than those taken before it.
            if (stillAt != place) {
                store.say("store: run " + run.replayHash.getString() + " was to be filled in at place " +
                          std::to_string(place) + ", not its own " + std::to_string(stillAt));
                return StoreStatus::Failed;
            }
            // Judged only against every run taken before it: one another
            // instance has yet to fill in (or put back for its pass) comes
            // first, and one passed over in this pass takes this one with it
            // until the next.
            EarlierRuns earlier = EarlierRuns::Read;
            if (earlierRuns(tx.connection(), run.levelHash, stillAt, earlier) != StoreStatus::Ok)
                return StoreStatus::Failed;
            if (earlier != EarlierRuns::Read) {
                waits = true;
                if (earlier == EarlierRuns::Unfilled) return StoreStatus::Ok;
                return okOrFailed(tx.run(S::RUN_PASS_OVER, SqlParams().hash(run.replayHash)));
            }
            if (judgement.judge(turn, copied, holder) != StoreStatus::Ok) return StoreStatus::Failed;
            if (!copied) {
                SqlRows level;
                if (setPrints(tx, run.replayHash, run.pathDigest, run.fingerprints, run.keyChanges, level) !=
                    StoreStatus::Ok)
                    return StoreStatus::Failed;
                return turn.altered();
            }
            // Off the list and never served again; its level's uploads are
            // judged without it from now on. Kept as a copy refused at its
            // upload is: the operator's record for a week.
            SqlParams p;
            p.hash(run.replayHash).text(copyReason);
            // Its second is the refusal's from now on, as an upload refused
            // as it comes: the operator's list of copies refused since a
            // second finds it.
            withSource(p, &holder).integer(now + RunStore::COPY_REFUSED_KEPT_SECONDS).integer(now);
            if (!removeExpired(tx, now) || !tx.run(S::STORED_RUN_REFUSE, p) || !countKept(tx, run.replayHash) ||
                !tx.run(S::SCORE_OF_REPLAY_DELETE, SqlParams().hash(run.replayHash)) ||
                !tx.run(S::REPLAY_FILE_DELETE, SqlParams().hash(run.replayHash)))
                return StoreStatus::Failed;
            return turn.altered();
        });
    });
    return done == StoreStatus::Ok && waits ? StoreStatus::Waits : done;
}

StoreStatus SqlRunStore::refusedCopies(int64_t since, const MD5Hash* after, int limit,
                                       std::vector<RefusedCopy>& out) {
    out.clear();
    SqlParams p;
    p.integer(since);
    if (after)
        p.hash(*after);
    else
        p.text("");
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::REFUSED_COPIES, p.integer(std::max(0, limit)), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row)
            out.push_back({r.integer(row, 0), r.hash(row, 1), r.text(row, 2), {r.text(row, 4), r.hash(row, 3)}});
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::readyToFillIn(const UnprintedRun& run, int64_t& place) {
    EarlierRuns earlier = EarlierRuns::Read;
    place = 0;
    const StoreStatus read = store.read([&](StoreConnection& db) {
        const StoreStatus known = storedPlace(db, run.replayHash, place);
        if (known != StoreStatus::Ok) return known;
        return earlierRuns(db, run.levelHash, place, earlier);
    });
    if (read != StoreStatus::Ok || earlier == EarlierRuns::Read) return read;
    // NotFound: filled in or passed over meanwhile; it waits all the same.
    if (earlier == EarlierRuns::PassedOver && passOverRun(run.replayHash) == StoreStatus::Failed)
        return StoreStatus::Failed;
    return StoreStatus::Waits;
}

StoreStatus SqlRunStore::passOverRun(const MD5Hash& replayHash) {
    return store.write([&](WriteTransaction& tx) {
        SqlRows level;
        if (!tx.run(S::RUN_PASS_OVER, SqlParams().hash(replayHash), &level)) return StoreStatus::Failed;
        if (level.empty()) return StoreStatus::NotFound;
        // An upload that finds the level unfilled is held before the fill
        // looks for held uploads, or finds the level filled in.
        return LevelTurn::waitFor(tx, level.text(0, 0), [](const LevelTurn&) { return StoreStatus::Ok; });
    });
}

StoreStatus SqlRunStore::retryPassedOverRuns() {
    return store.write(
        [&](WriteTransaction& tx) { return okOrFailed(tx.run(S::RUNS_RETRY_PASSED_OVER, SqlParams())); });
}

StoreStatus SqlRunStore::holdWhileLevelUnfilled(const VerifiedReplay& rep, int64_t now, bool& held) {
    held = false;
    // Before the write: nearly always the level is filled in, and a read, no
    // write, says so.
    bool unfilled = false;
    const StoreStatus looked =
        store.read([&](StoreConnection& db) { return levelUnfilled(db, rep.levelHash, unfilled); });
    if (looked != StoreStatus::Ok || !unfilled) return looked;
    return store.write([&](WriteTransaction& tx) {
        held = false;
        bool known = false;
        if (identityHeld(tx.connection(), rep.replayHash, known) != StoreStatus::Ok)
            return StoreStatus::Failed;
        if (known) return StoreStatus::Ok;
        return LevelTurn::take(tx, rep.levelHash, now, [&](const LevelTurn& turn) {
            // In the level's turn: the fill may have filled it in meanwhile.
            if (levelUnfilled(tx.connection(), rep.levelHash, unfilled) != StoreStatus::Ok)
                return StoreStatus::Failed;
            if (!unfilled) return StoreStatus::Ok;
            if (!tx.run(S::REPLAY_INSERT_HELD, SqlParams()
                                                   .hash(rep.replayHash)
                                                   .text(rep.nameKey)
                                                   .hash(rep.levelHash)
                                                   .integer(rep.timeMs)
                                                   .integer(turn.takenAt())
                                                   .hash(rep.pathDigest)
                                                   .integer(turn.place())
                                                   .text(rep.keptBy)))
                return StoreStatus::Failed;
            // Another instance held the same upload while this one waited
            // for the level's turn (PostgreSQL reads the identity again only
            // here): an identity already held, as above.
            if (tx.changes() == 0) return StoreStatus::Ok;
            held = true;
            return okOrFailed(tx.run(S::HELD_BYTES_INSERT, SqlParams().hash(rep.replayHash).bytes(rep.bytes)));
        });
    });
}

StoreStatus SqlRunStore::heldUploadsReady(int limit, const std::vector<MD5Hash>& exceptLevels,
                                          std::vector<UnprintedRun>& out) {
    SqlParams p;
    p.integer(std::max(0, limit)).hashList(exceptLevels);
    return unprintedRuns(S::HELD_READY, p, out);
}

StoreStatus SqlRunStore::releaseHeldUpload(const VerifiedReplay& rep, int64_t now,
                                           const std::string& copyReason, const CopyJudge& judge,
                                           bool& becameBest, bool& copied, RunHolder& holder) {
    becameBest = copied = false;
    UploadJudgement judgement = UploadJudgement::beforeWrite(store, rep, judge, false);
    bool waits = false;
    const StoreStatus done = store.write([&](WriteTransaction& tx) {
        becameBest = copied = waits = false;
        return LevelTurn::ofHeldUpload(tx, rep.levelHash, rep.replayHash, [&](const LevelTurn& turn) {
            // Another instance's pass put a run of the level back to be
            // filled in since the upload was found ready: judged after it.
            // (A run passed over in this pass holds no upload: it may not be
            // played again before the next.)
            EarlierRuns earlier = EarlierRuns::Read;
            if (earlierRuns(tx.connection(), rep.levelHash, turn.place(), earlier) != StoreStatus::Ok)
                return StoreStatus::Failed;
            if (earlier == EarlierRuns::Unfilled) {
                waits = true;
                return StoreStatus::Ok;
            }
            if (!tx.run(S::HELD_BYTES_DELETE, SqlParams().hash(rep.replayHash))) return StoreStatus::Failed;
            return judgement.storeUnlessCopied(turn, now, copyReason, becameBest, copied, holder);
        });
    });
    return done == StoreStatus::Ok && waits ? StoreStatus::Waits : done;
}

StoreStatus SqlRunStore::uploadsStillHeld(const std::vector<MD5Hash>& uploads, std::vector<bool>& held) {
    return replaysFound(S::HELD_AMONG, uploads, held);
}

StoreStatus SqlRunStore::dropHeldUpload(const MD5Hash& replayHash) {
    return store.write([&](WriteTransaction& tx) {
        if (!tx.run(S::HELD_BYTES_DELETE, SqlParams().hash(replayHash)) ||
            !tx.run(S::HELD_FORGET, SqlParams().hash(replayHash)))
            return StoreStatus::Failed;
        return tx.changes() == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::refuseHeldUpload(const UnprintedRun& upload, const std::string& reason, int64_t now) {
    return store.write([&](WriteTransaction& tx) {
        // In the level's turn, as the held upload's judgement would be.
        return LevelTurn::ofHeldUpload(tx, upload.levelHash, upload.replayHash, [&](const LevelTurn&) {
            if (!tx.run(S::HELD_BYTES_DELETE, SqlParams().hash(upload.replayHash))) return StoreStatus::Failed;
            // Counted as the address it was held for: the row keeps it.
            return insertRefused(tx, upload.replayHash, upload.nameKey, std::string(), reason, now,
                                 RunStore::REFUSED_KEPT_SECONDS,
                                 true);
        });
    });
}

StoreStatus SqlRunStore::addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                          const std::string& reason, int64_t now, const std::string& keptBy) {
    return store.write([&](WriteTransaction& tx) {
        return insertRefused(tx, replayHash, nameKey, keptBy, reason, now, RunStore::REFUSED_KEPT_SECONDS);
    });
}

StoreStatus SqlRunStore::boundKeptRows(int64_t rows) {
    return store.write([&](WriteTransaction& tx) {
        SqlRows total;
        return okOrFailed(tx.run(S::KEPT_TOTAL_LOCK, SqlParams(), &total) &&
                          tx.run(S::KEPT_BOUND_SET, SqlParams().integer(rows)));
    });
}

StoreStatus SqlRunStore::bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) {
    out.clear();
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::SCORES_BEST, SqlParams().hash(levelHash).integer(std::max(0, limit)), &r))
            return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row) out.push_back(scoreAt(r, row, 0));
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                            std::vector<std::vector<StoredScore>>& out) {
    out.assign(levels.size(), {});
    if (levels.empty() || limit <= 0) return StoreStatus::Ok;
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::SCORES_BEST_OF_LEVELS, SqlParams().hashList(levels).integer(limit), &r))
            return StoreStatus::Failed;
        // The rows come level by level; a level named twice gets its scores twice.
        std::map<MD5Hash, std::vector<StoredScore>> byLevel;
        for (size_t row = 0; row < r.size(); ++row) byLevel[r.hash(row, 0)].push_back(scoreAt(r, row, 1));
        for (size_t i = 0; i < levels.size(); ++i) {
            auto found = byLevel.find(levels[i]);
            if (found != byLevel.end()) out[i] = found->second;
        }
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::replaySizes(const std::vector<MD5Hash>& replays, std::map<MD5Hash, size_t>& out) {
    out.clear();
    if (replays.empty()) return StoreStatus::Ok;
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::REPLAY_FILE_SIZES, SqlParams().hashList(replays), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row)
            out[r.hash(row, 0)] = static_cast<size_t>(std::max<int64_t>(0, r.integer(row, 1)));
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::replaysBytes(const std::vector<MD5Hash>& replays,
                                      std::map<MD5Hash, std::vector<uint8_t>>& out) {
    out.clear();
    if (replays.empty()) return StoreStatus::Ok;
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::REPLAY_FILES_BYTES, SqlParams().hashList(replays), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row) out[r.hash(row, 0)] = r.bytes(row, 1);
        return StoreStatus::Ok;
    });
}

StoreStatus SqlRunStore::levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) {
    out.clear();
    return store.read([&](StoreConnection& db) {
        SqlRows r;
        if (!db.run(S::LEVELS_WON, SqlParams().text(nameKey), &r)) return StoreStatus::Failed;
        for (size_t row = 0; row < r.size(); ++row) out.push_back(r.hash(row, 0));
        return StoreStatus::Ok;
    });
}
