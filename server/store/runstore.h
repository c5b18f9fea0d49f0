#pragma once
// The runs: replays verified, refused or held, the best scores they make, the
// runs an upload is judged a copy against, the fill of runs stored before
// their prints were kept, and the uploads held until it reaches their level.
// They change together: an upload is judged against its level's runs and
// stored, or held, in one transaction under the level's turn. The contract
// of every store call is ScoreStore's (scorestore.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "md5hash.h"
#include "storestatus.h"

struct StoredScore {
    int32_t timeMs = 0;
    MD5Hash playerGUID;  // the account's GUID
    MD5Hash replayHash;
};

// A replay that passed verification.
struct VerifiedReplay {
    MD5Hash replayHash;
    MD5Hash levelHash;
    std::string nameKey;  // the account that uploaded it (the player it names)
    int32_t timeMs = 0;
    std::vector<uint8_t> bytes;  // the file exactly as uploaded
    MD5Hash pathDigest;          // the run's path (verifyReplay), whoever's file it is
    // The run's press fingerprints (hashes of windows of key changes with the
    // ticks between them, winnowed). Empty when the run holds too few key
    // changes to tell: such a run is nobody's, never taken for a copy (not
    // even by its path) and never makes another a copy.
    std::vector<uint64_t> fingerprints;
    // The run's key changes (KeyChanges::encode) up to its win: what the
    // copy rule compares.
    std::vector<uint8_t> keyChanges;
    // The client key (clientKey) of the address that sent it: a row kept
    // for a while that it leaves counts as that address's. Empty: the
    // server's own (the fill's).
    std::string keptBy;
};

// A run of another account the store holds on an upload's level, as the copy
// rule is shown it.
struct HeldRun {
    std::string nameKey;
    MD5Hash replayHash;
    bool samePath = false;            // it has the upload's path
    bool changesKnown = false;        // false: stored before key changes were kept, not yet filled in
    std::vector<uint8_t> keyChanges;  // KeyChanges::encode
    int64_t takenOrder = 0;           // its place in the order the level's uploads were taken
    int64_t timeMs = 0;               // its time: a copier takes a fast run
    // Only its place is given (identity, takenOrder, time), not its path or
    // key changes: the judge was shown it whole in a part of this same
    // judgement, and no run of the level was altered since
    // (addJudgedUnlessCopied). Read again, 10,000 runs of the longest level
    // were 5 MB an upload, and their digests worked out again.
    bool placeOnly = false;
    // Its rank by time among all shown (1: the fastest; the first taken
    // first of equal times), where the one showing them worked it out (a
    // judgement in turns shows the same runs at every part: thousands sorted
    // again each time); 0: the judge works it out.
    size_t rank = 0;
};
// What a judge answers when shown a run by its place alone that it cannot
// answer for from what it kept of it: the store shows it every run whole.
constexpr long COPY_JUDGE_WANTS_WHOLE_RUNS = -2;

// A level's counts as a read of its held runs found them: the uploads it had
// taken, and the times its runs were altered otherwise (filled in, refused by
// the fill, removed, a held upload listed).
struct LevelCounts {
    int64_t taken = 0;
    int64_t altered = 0;
};
// Given the held runs of an upload's level (the first taken first), the
// index of the one the upload was made from, or -1 when none
// (COPY_JUDGE_WANTS_WHOLE_RUNS when shown a run by its place alone that it
// cannot answer for). A store may ask
// it first outside its write, of the runs it read there, so that a judge that
// keeps what it worked out of each run (CopyJudgeOfUpload) does the costly
// part holding up no other write; only the answer asked inside the write,
// of every run held then, counts.
using CopyJudge = std::function<long(const std::vector<HeldRun>& held)>;

// A stored run that was verified before fingerprints were kept.
struct UnprintedRun {
    MD5Hash replayHash;
    MD5Hash levelHash;
    std::string nameKey;
    std::vector<uint8_t> bytes;
};

// The account whose stored run an upload was made from, and its replay of it.
struct RunHolder {
    std::string nameKey;
    MD5Hash replayHash;
};

// A copy refused, as the operator reads it: when, whose, and the run it was
// made from (the run's account and replay).
struct RefusedCopy {
    int64_t at = 0;  // the second it was refused (taken, or judged again by the fill)
    MD5Hash replayHash;
    std::string nameKey;
    RunHolder source;
};

class RunStore {
public:
    virtual ~RunStore();

    // How long the rows a client causes that the list does not need are
    // kept, from the second they were taken (the store removes them after,
    // EXPIRED_ROWS_PER_WRITE at a time in each write that adds such a row,
    // so they never pile up and no request pays for more than a few):
    // - a refused identity, an hour: while it is held, its player's client
    //   offering it again at each sync is not asked for it, so it is not
    //   verified again; past it the client's offer is verified once more
    //   (counted in the budgets of work and of refusals, as any) and refused
    //   again, at most once an hour per refused file a client still offers.
    //   The refusals of a day are counted by the throttles, not these rows.
    //   An hour, not more: a refusal costs its sender nothing but its budget
    //   of refusals, and the rows an address may add stay an hour's.
    static constexpr int64_t REFUSED_KEPT_SECONDS = 3600;
    // - a copy refused, a week: the operator's record of the copy and of the
    //   run it copies. Not longer: an address may spend its whole budget of
    //   verification on copies, and a week of them is what it may leave.
    static constexpr int64_t COPY_REFUSED_KEPT_SECONDS = 7 * 24 * 3600;
    // - a verified run that did not beat its player's best, a day, for the
    //   same reason as a refused one: it is never listed or served (so nobody
    //   can have copied it, and the copy rule never compares an upload with
    //   it), and only its identity is kept. A day, as a player's other
    //   machine whose best on a level is slower offers it at each sync: it
    //   is verified again once a day, not at every sync. Its rows are bounded
    //   by the address's verification budget.
    static constexpr int64_t UNLISTED_KEPT_SECONDS = 24 * 3600;
    // A run that was its player's best may have been served while it was
    // listed (GetReplays leaves no trace, and a player asking for his own
    // would be served as a copier is), so a copy of it is refused also once a
    // faster run of his supersedes it: a superseded best keeps its runs' row,
    // what the copy rule reads (its path and key changes, time, player and
    // place), not its bytes. But only the SUPERSEDED_KEPT newest of a
    // player's superseded bests on a level stay (each faster than the one
    // before, so the fastest too): the write that lists a new best removes
    // the oldest one past them, so one player's runs on a level
    // are at most SUPERSEDED_KEPT + 1 rows however often he improves (they
    // stayed for good, and an address improving its best added its whole
    // verification budget's worth of rows an hour). What a copier gains: a
    // copy of a best its player has superseded more than SUPERSEDED_KEPT
    // times since is judged without it, and is listed, but below its owner,
    // slower than his best by SUPERSEDED_KEPT + 1 improvements (a tick each
    // at least); copies of his newest and fastest bests, the ones worth
    // taking, are still refused. 8: such a copy is listed 9 ticks (0.15 s)
    // or more behind the run's owner, and one player's runs on a level stay
    // within 9 rows, about 3.6 KB with a 10 s run's key changes.
    static constexpr int SUPERSEDED_KEPT = 8;
    // The rows past their time each such write removes, at most (above).
    static constexpr int EXPIRED_ROWS_PER_WRITE = 8;
    // Each address's rows kept for a while are bounded by its budgets, but
    // not their sum over many addresses: the rows kept for a while (of all
    // three kinds) are bounded in all too. Each counts as the address whose
    // request caused it (its client key; '' for the server's own), and a
    // write that would keep one past the bound has the address holding the
    // most give its oldest such row first, whatever its kind: an address
    // holding no more than an even share of the bound (bound / addresses
    // holding any) never loses one to another's flood. What an early
    // removal loses is what the row's time would have kept: a refused or
    // unlisted identity is asked for and verified again, a copy refused
    // drops out of the operator's list (refusedCopies) sooner.
    // 5 million: about 1.7 GB on SQLite, 2.8 GB on PostgreSQL at the row
    // sizes measured (docs/storage.md), far above what honest players leave
    // (a refusal now and then, a day of a second machine's slower runs).
    static constexpr int64_t DEFAULT_KEPT_ROWS = 5000000;
    // Sets that bound (shared by every instance on the database: the last
    // set holds). Lowered below the rows kept, a few go at each write.
    virtual StoreStatus boundKeptRows(int64_t rows) = 0;

    // For each identity, whether the store holds it (verified, refused or
    // superseded; a refused one and one that never beat its player's best
    // only for their *_KEPT_SECONDS, a superseded one while it is among the
    // SUPERSEDED_KEPT kept): such a replay is not asked for again.
    virtual StoreStatus replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) = 0;

    // Stores a verified replay. When its time beats the uploader's best on that
    // level (or there is none), it becomes the best score and its bytes are
    // kept; the bytes of the replay it replaces are dropped, and the bests
    // its player superseded there past the SUPERSEDED_KEPT newest removed,
    // in the same transaction. Otherwise only its identity is kept, for
    // UNLISTED_KEPT_SECONDS. `becameBest` says which. An identity already
    // held changes nothing (Ok, becameBest false).
    virtual StoreStatus addVerifiedReplay(const VerifiedReplay& replay, int64_t now, bool& becameBest) = 0;
    // The same, unless the run is another account's: `judge` is shown every
    // verified replay that is or was its player's best and is kept (not a
    // refused or held one, nor one that never beat its player's best: never
    // served; nor a superseded one past SUPERSEDED_KEPT, removed) of the
    // same level held by another account (nameKey differs) whose key changes
    // are kept or whose path is the upload's, the first taken first (and may
    // be shown those it could read before the transaction, first), and
    // `copied` when it names one of them, which is then `holder`. A copy is
    // kept only as refused (its identity, `copyReason` and `holder`, so it is
    // never listed, served or asked for; for COPY_REFUSED_KEPT_SECONDS). A
    // replay that becomes best has its path and key changes stored (of its
    // fingerprints, only whether it has any). The check and the insert are
    // one transaction: of two uploads racing, exactly one holds. An identity
    // already held changes nothing (Ok, neither flag, the judge not asked).
    virtual StoreStatus addVerifiedUnlessCopied(const VerifiedReplay& replay, int64_t now,
                                                const std::string& copyReason, const CopyJudge& judge,
                                                bool& becameBest, bool& copied, RunHolder& holder) = 0;
    // The runs addVerifiedUnlessCopied would show its judge of `replay` now,
    // the first taken first: what a caller may judge beforehand, a few at a
    // time, with the judge it then gives the write (which asks it again of
    // every run held by then). Without `only`, where each stands (its key
    // changes left out: 5 MB at 10,000 held runs, read only to be dropped);
    // with `only`, of those only the runs named, whole, in the order named
    // (a run no longer shown is left out). `counts`, when given and without
    // `only`: the level's as the read found them.
    virtual StoreStatus copyCandidates(const VerifiedReplay& replay, std::vector<HeldRun>& held,
                                       const std::vector<MD5Hash>* only = nullptr,
                                       LevelCounts* counts = nullptr) = 0;
    // addVerifiedUnlessCopied, where the caller has shown `judge` every run
    // copyCandidates read with `readAt` (the runs `shown`, in that order,
    // each given by placeOnly), a part at a time: while no run of the level
    // was altered since, only the runs taken since are read (and shown to
    // the judge before the write too, outside it), and the judge is shown
    // those with `shown`. When it names a run given by its place, that run
    // is read whole by its identity and it is asked again. Otherwise (a run
    // altered, the judge asks with COPY_JUDGE_WANTS_WHOLE_RUNS, or it names
    // none once shown that run whole), every run is read whole and it is
    // asked again.
    virtual StoreStatus addJudgedUnlessCopied(const VerifiedReplay& replay, int64_t now,
                                              const std::string& copyReason, const CopyJudge& judge,
                                              const LevelCounts& readAt, std::vector<HeldRun> shown,
                                              bool& becameBest, bool& copied, RunHolder& holder) = 0;
    // Up to `limit` verified replays whose bytes the store holds and whose
    // path and fingerprints were never filled in (stored before they were
    // kept, or through addVerifiedReplay), oldest first.
    virtual StoreStatus runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) = 0;
    // Fills in such a run's path and key changes (of `fingerprints`, only
    // whether there are any) and marks it done, so it is not returned again.
    // NotFound when the store holds no verified replay of that identity.
    virtual StoreStatus setRunFingerprints(const MD5Hash& replayHash, const MD5Hash& pathDigest,
                                           const std::vector<uint64_t>& fingerprints,
                                           const std::vector<uint8_t>& keyChanges) = 0;
    // The same, judging the run again first as addVerifiedUnlessCopied judged
    // it when it was taken: `judge` is shown the verified runs of its level
    // other accounts hold that were taken before it (whose key changes are
    // kept or whose path is its own), the first taken first. When it names
    // one, the run is refused in its place instead: off the list, its score
    // and bytes dropped (never served, never a win), kept as refused with
    // `copyReason` and the run it copies, which `copied` and `holder` say.
    // Waits, changing nothing, while a run of its level taken before it is
    // yet to be filled in (two instances fill at once, or one put back the
    // runs passed over for its pass): it is judged after that run. Waits too
    // when such a run was passed over in this pass: it is then passed over
    // with it, until the next.
    // A copy it refuses is kept as one refused at its upload is (at `now`,
    // for COPY_REFUSED_KEPT_SECONDS). `place` is the run's place in its
    // level's order as readyToFillIn said it (what the runs are read below
    // before the write); the write reads it again, and fails, changing
    // nothing, when it is not the run's (a run's place never changes).
    virtual StoreStatus fillInUnlessCopied(const VerifiedReplay& run, int64_t place, int64_t now,
                                           const std::string& copyReason, const CopyJudge& judge, bool& copied,
                                           RunHolder& holder) = 0;
    // Asked before such a run is played again, so that one that must wait
    // is neither played nor judged for nothing: Waits where
    // fillInUnlessCopied would wait now (passing the run over with one
    // passed over in this pass, as it would), NotFound when the store holds
    // no verified replay of that identity, else Ok. The write asks again:
    // another instance may change the answer meanwhile. `place`: the run's
    // place in its level's order, where it is known (what the write takes).
    virtual StoreStatus readyToFillIn(const UnprintedRun& run, int64_t& place) = 0;
    // A run the fill could not play: not returned by runsWithoutFingerprints
    // again until retryPassedOverRuns (each pass of the fill tries it once),
    // and its level no longer waits for it.
    virtual StoreStatus passOverRun(const MD5Hash& replayHash) = 0;
    virtual StoreStatus retryPassedOverRuns() = 0;

    // Uploads on a level whose stored runs are not all filled in are held off
    // the list until the fill has filled them in, then judged in the order
    // they were taken: a copy of a run not yet filled in cannot be told.
    // holdWhileLevelUnfilled holds `replay` (its identity, place and bytes,
    // apart from the served ones; never listed, served or counted) when its
    // level holds a run with bytes the fill has yet to fill in, or an upload
    // held already; `held` says whether. Otherwise nothing is stored, and the
    // caller stores the upload as any (addVerifiedUnlessCopied). An identity
    // already held is not held again.
    virtual StoreStatus holdWhileLevelUnfilled(const VerifiedReplay& replay, int64_t now, bool& held) = 0;
    // Up to `limit` held uploads whose level has no run left to fill in and
    // is not among `exceptLevels`, each level's in the order they were taken.
    virtual StoreStatus heldUploadsReady(int limit, const std::vector<MD5Hash>& exceptLevels,
                                         std::vector<UnprintedRun>& out) = 0;
    // Judges a held upload (as verified again) as addVerifiedUnlessCopied
    // would, in the place and second it was taken. A copy it refuses takes
    // the refusal's second, `now` (kept from then for
    // COPY_REFUSED_KEPT_SECONDS), as a stored run the fill refuses does; one
    // that does not beat its player's best is kept from `now` for
    // UNLISTED_KEPT_SECONDS (one held longer is not asked for again at once).
    // NotFound when it is held no longer (judged by another fill); Waits,
    // changing nothing, while a run of its level is yet to be filled in (put
    // back by another instance's pass since it was found ready).
    virtual StoreStatus releaseHeldUpload(const VerifiedReplay& replay, int64_t now,
                                          const std::string& copyReason, const CopyJudge& judge,
                                          bool& becameBest, bool& copied, RunHolder& holder) = 0;
    // For each identity, whether it is an upload held still (not yet judged,
    // forgotten or refused), in one query.
    virtual StoreStatus uploadsStillHeld(const std::vector<MD5Hash>& uploads, std::vector<bool>& held) = 0;
    // Forgets a held upload that no longer verifies: its identity is asked for
    // again, and the upload judged as any.
    virtual StoreStatus dropHeldUpload(const MD5Hash& replayHash) = 0;
    // Refuses a held upload that could never be checked (`upload`'s identity,
    // level and account, `reason`), kept as any refused identity from `now`
    // for REFUSED_KEPT_SECONDS: its level's uploads taken after it are judged
    // without it. NotFound when it is held no longer.
    virtual StoreStatus refuseHeldUpload(const UnprintedRun& upload, const std::string& reason, int64_t now) = 0;

    // Up to `limit` copies refused (as uploads, held uploads or stored runs
    // judged again) from second `since` on, or after replay `after` of that
    // second (the last of the page before), the first refused first, each
    // with the run it was made from.
    virtual StoreStatus refusedCopies(int64_t since, const MD5Hash* after, int limit,
                                      std::vector<RefusedCopy>& out) = 0;

    // Keeps a refused replay's identity and reason, never its bytes, so it is
    // neither asked for again (for REFUSED_KEPT_SECONDS) nor listed anywhere;
    // counted as address `keptBy`'s (a client key; VerifiedReplay::keptBy).
    virtual StoreStatus addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                         const std::string& reason, int64_t now, const std::string& keptBy) = 0;

    // The best `limit` scores of a level, one per player, lowest time first
    // (ties: in the order the store took the uploads, whatever their seconds).
    virtual StoreStatus bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) = 0;
    // The same for many levels in one query: `out[i]` holds the scores of
    // `levels[i]` (empty when it has none).
    virtual StoreStatus bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                           std::vector<std::vector<StoredScore>>& out) = 0;
    // The sizes of the stored replays among `replays` that are current bests
    // (the others are left out), in one query: a reply is planned from them
    // before any bytes are read.
    virtual StoreStatus replaySizes(const std::vector<MD5Hash>& replays, std::map<MD5Hash, size_t>& out) = 0;
    // The stored bytes of the replays among `replays` that are current bests,
    // in one query (a replay named twice is read once).
    virtual StoreStatus replaysBytes(const std::vector<MD5Hash>& replays,
                                     std::map<MD5Hash, std::vector<uint8_t>>& out) = 0;
    // The stored bytes of one replay that is a current best; NotFound otherwise.
    StoreStatus replayBytes(const MD5Hash& replayHash, std::vector<uint8_t>& out);
    // The levels on which the account holds a verified win (a best score).
    virtual StoreStatus levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) = 0;
};
