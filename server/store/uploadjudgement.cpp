#include "uploadjudgement.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "runrows.h"
#include "storestatements.h"

using S = StoreStatements;

namespace {

StoreStatus levelTurns(StoreConnection& db, const MD5Hash& levelHash, int64_t& taken, int64_t& altered) {
    SqlRows r;
    if (!db.run(S::LEVEL_TURNS, SqlParams().hash(levelHash), &r)) return StoreStatus::Failed;
    taken = r.empty() ? 0 : r.integer(0, 0);
    altered = r.empty() ? 0 : r.integer(0, 1);
    return StoreStatus::Ok;
}

// Appends the held runs of `r` (COPY_CANDIDATES' columns) to `out`.
void heldRunsOf(const SqlRows& r, const VerifiedReplay& rep, std::vector<HeldRun>& out) {
    out.reserve(out.size() + r.size());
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
}

// Appends the held runs of the uploads taken after the `since`th (-1: all)
// and before the `below`th to `out`.
StoreStatus readHeldRuns(StoreConnection& db, const VerifiedReplay& rep, int64_t since, int64_t below,
                         std::vector<HeldRun>& out, const char* statement = S::COPY_CANDIDATES) {
    SqlRows r;
    if (!db.run(statement,
                SqlParams().hash(rep.levelHash).text(rep.nameKey).hash(rep.pathDigest).integer(since).integer(below),
                &r))
        return StoreStatus::Failed;
    heldRunsOf(r, rep, out);
    return StoreStatus::Ok;
}

// Appends those of the held runs named in `only` that are still shown to
// `out`, whole, in the order named (one named twice is read once).
StoreStatus readNamedRuns(StoreConnection& db, const VerifiedReplay& rep, const std::vector<MD5Hash>& only,
                          std::vector<HeldRun>& out) {
    SqlRows r;
    if (!db.run(S::COPY_CANDIDATES_NAMED,
                SqlParams().hash(rep.levelHash).text(rep.nameKey).hash(rep.pathDigest).hashList(only), &r))
        return StoreStatus::Failed;
    std::vector<HeldRun> found;
    heldRunsOf(r, rep, found);
    std::map<MD5Hash, size_t> at;
    for (size_t i = 0; i < found.size(); ++i) at.emplace(found[i].replayHash, i);
    for (const MD5Hash& run : only) {
        const auto f = at.find(run);
        if (f == at.end()) continue;
        out.push_back(std::move(found[f->second]));
        at.erase(f);
    }
    return StoreStatus::Ok;
}

// The level's counts (the uploads it took, the times its runs were altered
// otherwise) and its held runs taken before the `below`th upload, as one
// read shows them.
StoreStatus candidatesRead(StoreConnection& db, const VerifiedReplay& rep, int64_t below, int64_t& taken,
                           int64_t& altered, std::vector<HeldRun>& runs,
                           const char* statement = S::COPY_CANDIDATES) {
    // The counts before the runs: whatever the runs show that came after
    // the counts is read again under the level's turn.
    if (levelTurns(db, rep.levelHash, taken, altered) != StoreStatus::Ok) return StoreStatus::Failed;
    if (readHeldRuns(db, rep, -1, below, runs, statement) != StoreStatus::Ok) return StoreStatus::Failed;
    runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const HeldRun& h) { return h.takenOrder > taken; }),
               runs.end());
    return StoreStatus::Ok;
}

}  // namespace

StoreStatus UploadJudgement::readCandidates(StoreTransactions& store, const VerifiedReplay& rep,
                                            std::vector<HeldRun>& runs, const std::vector<MD5Hash>* only,
                                            LevelCounts* counts) {
    LevelCounts countsRead;
    runs.clear();
    const StoreStatus s = store.read([&](StoreConnection& db) {
        if (!only)
            return candidatesRead(db, rep, INT64_MAX, countsRead.taken, countsRead.altered, runs,
                                  S::COPY_CANDIDATE_PLACES);
        return readNamedRuns(db, rep, *only, runs);
    });
    if (s != StoreStatus::Ok) runs.clear();
    if (s == StoreStatus::Ok && counts && !only) *counts = countsRead;
    return s;
}

UploadJudgement UploadJudgement::afterParts(StoreTransactions& store, const VerifiedReplay& rep,
                                            const CopyJudge& judge, const LevelCounts& readAt,
                                            std::vector<HeldRun> shown) {
    UploadJudgement out(rep, judge, INT64_MAX);
    out.read = true;
    out.taken = readAt.taken;
    out.altered = readAt.altered;
    out.runs = std::move(shown);
    if (judge) out.catchUp(store);
    return out;
}

void UploadJudgement::catchUp(StoreTransactions& store) {
    int64_t takenNow = 0, alteredNow = 0;
    std::vector<HeldRun> since;
    const StoreStatus s = store.read([&](StoreConnection& db) {
        if (levelTurns(db, rep.levelHash, takenNow, alteredNow) != StoreStatus::Ok) return StoreStatus::Failed;
        // Altered: the write reads every run whole anyway.
        if (alteredNow != altered) return StoreStatus::NotFound;
        if (takenNow == taken) return StoreStatus::Ok;
        return readHeldRuns(db, rep, taken, below, since);
    });
    if (s != StoreStatus::Ok) return;
    // The counts were read before the runs: one taken after them is read
    // again by the write.
    since.erase(std::remove_if(since.begin(), since.end(), [&](const HeldRun& h) { return h.takenOrder > takenNow; }),
                since.end());
    runs.insert(runs.end(), std::make_move_iterator(since.begin()), std::make_move_iterator(since.end()));
    taken = takenNow;
    if (!since.empty()) copyRule(runs);
}

UploadJudgement UploadJudgement::beforeWrite(StoreTransactions& store, const VerifiedReplay& rep,
                                             const CopyJudge& judge, bool unlessHeld, int64_t below) {
    UploadJudgement out(rep, judge, below);
    if (!judge) return out;
    const StoreStatus s = store.read([&](StoreConnection& db) {
        SqlRows known;
        if (unlessHeld) {
            if (!db.run(S::REPLAY_HELD, SqlParams().hash(rep.replayHash), &known)) return StoreStatus::Failed;
            if (!known.empty()) return StoreStatus::NotFound;
        }
        return candidatesRead(db, rep, below, out.taken, out.altered, out.runs);
    });
    if (s != StoreStatus::Ok) {
        // The write reads them all itself.
        out.taken = out.altered = 0;
        out.runs.clear();
        return out;
    }
    out.read = true;
    if (!out.runs.empty()) judge(out.runs);
    return out;
}

StoreStatus UploadJudgement::judge(const LevelTurn& turn, bool& copied, RunHolder& holder) {
    // Without a judge nothing is a copy: nothing to read.
    if (!copyRule) return StoreStatus::Ok;
    StoreConnection& db = turn.write().connection();
    int64_t takenNow = 0, alteredNow = 0;
    if (levelTurns(db, rep.levelHash, takenNow, alteredNow) != StoreStatus::Ok) return StoreStatus::Failed;
    const bool stands = read && alteredNow == altered;
    std::vector<HeldRun> again;
    std::vector<HeldRun>& candidates = stands ? runs : again;
    // What was read before is left as it was: the transaction may be run again.
    const size_t readBefore = runs.size();
    StoreStatus found = readHeldRuns(db, rep, stands ? taken : -1, below, candidates);
    long source = found != StoreStatus::Ok || candidates.empty() ? -1 : copyRule(candidates);
    std::vector<HeldRun>* shown = &candidates;
    // The judge names a run given by its place: it was shown whole in a part
    // and no run of the level was altered since, so only that run is read,
    // by identity, for its holder, and the judge asked again with it whole.
    // Every run read whole and asked of again (5 MB and 10,000 runs at the
    // longest level) was most of a refused copy's write, holding the
    // store's single writer on SQLite.
    bool named = false;
    if (found == StoreStatus::Ok && stands && source >= 0 && static_cast<size_t>(source) < candidates.size() &&
        candidates[static_cast<size_t>(source)].placeOnly) {
        const size_t at = static_cast<size_t>(source);
        std::vector<HeldRun> whole;
        found = readNamedRuns(db, rep, {candidates[at].replayHash}, whole);
        if (found == StoreStatus::Ok && whole.size() == 1) {
            // Shown in its place, then put back: the transaction may be run again.
            std::swap(candidates[at], whole[0]);
            named = copyRule(candidates) == source;
            if (named) {
                holder.nameKey = candidates[at].nameKey;
                holder.replayHash = candidates[at].replayHash;
                copied = true;
            }
            std::swap(candidates[at], whole[0]);
        }
        // Otherwise (not shown now, or not named when whole): every run
        // read whole, below.
        if (!named) source = COPY_JUDGE_WANTS_WHOLE_RUNS;
    }
    // A run given by its place alone that the judge cannot answer for:
    // every run read whole, asked again.
    if (found == StoreStatus::Ok && stands && source == COPY_JUDGE_WANTS_WHOLE_RUNS) {
        again.clear();
        found = readHeldRuns(db, rep, -1, below, again);
        source = found != StoreStatus::Ok || again.empty() ? -1 : copyRule(again);
        shown = &again;
    }
    if (!named && source >= 0 && static_cast<size_t>(source) < shown->size()) {
        holder.nameKey = (*shown)[static_cast<size_t>(source)].nameKey;
        holder.replayHash = (*shown)[static_cast<size_t>(source)].replayHash;
        copied = true;
    }
    if (stands) runs.resize(readBefore);
    return found;
}

StoreStatus UploadJudgement::storeUnlessCopied(const LevelTurn& turn, int64_t judgedAt,
                                               const std::string& copyReason, bool& becameBest, bool& copied,
                                               RunHolder& holder) {
    if (judge(turn, copied, holder) != StoreStatus::Ok) return StoreStatus::Failed;
    if (copied)
        return insertRefused(turn.write(), rep.replayHash, rep.nameKey, rep.keptBy, copyReason, judgedAt,
                             RunStore::COPY_REFUSED_KEPT_SECONDS, turn.judgingHeld(), &holder);
    bool inserted;
    if (insertVerified(turn, rep, true, judgedAt, becameBest, inserted) != StoreStatus::Ok)
        return StoreStatus::Failed;
    // A run that did not beat its player's best is kept as an identity only:
    // no upload is judged against it.
    if (!inserted || !becameBest) return StoreStatus::Ok;
    // A held upload now listed is a run its level's uploads are judged against.
    return turn.judgingHeld() ? turn.altered() : StoreStatus::Ok;
}
