#pragma once
// An upload judged a copy or not, in two steps that hold two rules:
// - Before the write, outside any transaction: the level's held runs are read
//   and shown to the judge, so that a judge that keeps what it worked out of
//   each run does the costly part holding up no other write.
// - Inside the write, under the level's turn (a LevelTurn it takes): the
//   judge is shown every run held then, and only that answer counts; the
//   runs read before stand when no run of the level was altered since but by
//   being taken, and only those taken since are read (a run the judge names
//   by its place alone is read by its identity, for its holder); otherwise
//   all are read again. The upload is then refused as a copy, or stored as
//   verified.
// Only the read before the write makes one.
#include <cstdint>
#include <string>
#include <vector>

#include "levelturn.h"
#include "runstore.h"
#include "storetransactions.h"

class UploadJudgement {
public:
    // The read before the write. With `unlessHeld`, nothing is read when the
    // upload's identity is held already. Only the runs taken before the
    // `below`th upload of the level are shown (a stored run judged again is
    // judged against those taken before it, as when it was taken). A read
    // that fails leaves the write to read every run itself.
    static UploadJudgement beforeWrite(StoreTransactions& store, const VerifiedReplay& rep,
                                       const CopyJudge& judge, bool unlessHeld, int64_t below = INT64_MAX);

    // Instead of the read before the write: the judge was shown every run
    // read with `readAt` (`shown`, each given by its place) in parts before.
    // The runs taken since are read and shown to it here, outside any
    // transaction (catchUp).
    static UploadJudgement afterParts(StoreTransactions& store, const VerifiedReplay& rep, const CopyJudge& judge,
                                      const LevelCounts& readAt, std::vector<HeldRun> shown);

    // The level's held runs an upload would be shown now (as beforeWrite
    // reads them, but without their key changes, and the level's counts
    // into `counts` when given; with `only`, those of them named, whole),
    // outside any transaction.
    static StoreStatus readCandidates(StoreTransactions& store, const VerifiedReplay& rep,
                                      std::vector<HeldRun>& runs, const std::vector<MD5Hash>* only,
                                      LevelCounts* counts = nullptr);

    // The judgement that counts, at second `judgedAt` in the level's turn,
    // which gave the upload its place and second: refused as a copy
    // (`copyReason`), at `judgedAt`, when the judge names a run of the level
    // another account holds (`holder`), else stored as verified with its
    // fingerprints and key changes (one that does not beat its player's
    // best kept from `judgedAt`). May be asked again when the write is run
    // again.
    StoreStatus storeUnlessCopied(const LevelTurn& turn, int64_t judgedAt, const std::string& copyReason,
                                  bool& becameBest, bool& copied, RunHolder& holder);
    // The judgement alone, in the level's turn: `copied` when the judge names
    // a run of the level another account holds (`holder`).
    StoreStatus judge(const LevelTurn& turn, bool& copied, RunHolder& holder);

private:
    UploadJudgement(const VerifiedReplay& rep, const CopyJudge& judge, int64_t below)
        : rep(rep), copyRule(judge), below(below) {}
    // The runs taken while the parts were judged (other uploads of the
    // level, the costliest among them) read and shown to the judge before
    // the write, and kept whole until it: judged inside it, they held the
    // store's single writer on SQLite for up to 0.6 s beside 34 copiers. The
    // write then reads only those taken after this read, and shows these
    // again from here (unaltered while the level's count of alterations is,
    // which the write checks). Nothing is kept when the level was altered.
    void catchUp(StoreTransactions& store);

    const VerifiedReplay& rep;
    const CopyJudge& copyRule;
    const int64_t below;
    // What the read before the write found: the level's counts then (the
    // uploads it had taken, the times its runs were altered otherwise) and
    // the held runs the upload may have been made from.
    bool read = false;
    int64_t taken = 0, altered = 0;
    std::vector<HeldRun> runs;
};
