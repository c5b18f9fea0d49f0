/*
 * Takes verified replays into the database and answers which are listed, held or refused. An
 * upload is stored at once or, while its level still has runs to fill in, waits as a held row that
 * heldUploadsReady lists later and that is then released, refused or dropped. Stored runs lacking
 * fingerprints are listed, checked for readiness, and then filled in, refused as copies or passed
 * over. Results come back through reference parameters: a copy or a hold has a bool of its own,
 * apart from the StoreStatus.
 */
#pragma once
// The runs, scores, held uploads and copy candidates in the one SQL of both
// databases. An upload is judged and stored in its level's turn (LevelTurn),
// after a read of the level's runs before the write (UploadJudgement).
#include <map>
#include <string>
#include <vector>

#include "runstore.h"
#include "sqlparams.h"
#include "storetransactions.h"
#include "uploadjudgement.h"

class SqlRunStore : public RunStore {
public:
    explicit SqlRunStore(StoreTransactions& transactions) : store(transactions) {}

    StoreStatus replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) override;
    StoreStatus addVerifiedReplay(const VerifiedReplay& replay, int64_t now, bool& becameBest) override;
    StoreStatus addVerifiedUnlessCopied(const VerifiedReplay& replay, int64_t now,
                                        const std::string& copyReason, const CopyJudge& judge,
                                        bool& becameBest, bool& copied, RunHolder& holder) override;
    // A candidate is a verified run of the same level by another account, with its key changes
    // kept or the same path digest, so a player's own earlier runs are not compared.
    StoreStatus copyCandidates(const VerifiedReplay& replay, std::vector<HeldRun>& held,
                               const std::vector<MD5Hash>* only, LevelCounts* counts) override;
    StoreStatus addJudgedUnlessCopied(const VerifiedReplay& replay, int64_t now, const std::string& copyReason,
                                      const CopyJudge& judge, const LevelCounts& readAt,
                                      std::vector<HeldRun> shown, bool& becameBest, bool& copied,
                                      RunHolder& holder) override;
    StoreStatus runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) override;
    StoreStatus setRunFingerprints(const MD5Hash& replayHash, const MD5Hash& pathDigest,
                                   const std::vector<uint64_t>& fingerprints,
                                   const std::vector<uint8_t>& keyChanges) override;
    StoreStatus fillInUnlessCopied(const VerifiedReplay& run, int64_t place, int64_t now,
                                   const std::string& copyReason, const CopyJudge& judge, bool& copied,
                                   RunHolder& holder) override;
    // Pages by second and hash together, as many copies can share a second: `since` 100 with
    // `after` B gives the copies of second 100 whose hash sorts above B, then those of later
    // seconds.
    StoreStatus refusedCopies(int64_t since, const MD5Hash* after, int limit,
                              std::vector<RefusedCopy>& out) override;
    // EARLIER_RUN_UNREAD answers with the lowest state among the level's earlier unread runs: NULL
    // and 2 give MIN(0, 2) = 0, a passed-over run alone gives 2, and none gives NULL.
    StoreStatus readyToFillIn(const UnprintedRun& run, int64_t& place) override;
    StoreStatus passOverRun(const MD5Hash& replayHash) override;
    StoreStatus retryPassedOverRuns() override;
    // LEVEL_UNFILLED also finds a row when an upload is already held, so a later upload queues
    // behind it even once the level's last run is filled in.
    StoreStatus holdWhileLevelUnfilled(const VerifiedReplay& replay, int64_t now, bool& held) override;
    StoreStatus heldUploadsReady(int limit, const std::vector<MD5Hash>& exceptLevels,
                                 std::vector<UnprintedRun>& out) override;
    // REPLAY_INSERT_VERIFIED leaves taken_order alone when it turns a held row into a verified
    // one, so the upload keeps the place it got when it was held.
    StoreStatus releaseHeldUpload(const VerifiedReplay& replay, int64_t now, const std::string& copyReason,
                                  const CopyJudge& judge, bool& becameBest, bool& copied,
                                  RunHolder& holder) override;
    StoreStatus uploadsStillHeld(const std::vector<MD5Hash>& uploads, std::vector<bool>& held) override;
    StoreStatus dropHeldUpload(const MD5Hash& replayHash) override;
    StoreStatus refuseHeldUpload(const UnprintedRun& upload, const std::string& reason, int64_t now) override;
    StoreStatus addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                 const std::string& reason, int64_t now, const std::string& keptBy) override;
    StoreStatus boundKeptRows(int64_t rows) override;
    StoreStatus bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) override;
    // `limit` applies to each level, not to the whole answer: 3 levels with a limit of 10 can give
    // 30 scores.
    StoreStatus bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                   std::vector<std::vector<StoredScore>>& out) override;
    StoreStatus replaySizes(const std::vector<MD5Hash>& replays, std::map<MD5Hash, size_t>& out) override;
    StoreStatus replaysBytes(const std::vector<MD5Hash>& replays,
                             std::map<MD5Hash, std::vector<uint8_t>>& out) override;
    StoreStatus levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) override;

private:
    // The write of an upload judged as `judgement` says.
    StoreStatus writeUnlessCopied(const VerifiedReplay& rep, int64_t now, const std::string& copyReason,
                                  UploadJudgement& judgement, bool& becameBest, bool& copied, RunHolder& holder);
    // For each of `replays`, whether the one-query `sql` (their list its
    // parameter) returns it.
    StoreStatus replaysFound(const char* sql, const std::vector<MD5Hash>& replays, std::vector<bool>& found);
    // Up to `limit` runs the one-query `sql` lists, with their bytes.
    StoreStatus unprintedRuns(const char* sql, const SqlParams& params, std::vector<UnprintedRun>& out);

    // Borrowed, not owned: it must outlive this store, which SqlScoreStore ensures by declaring
    // its transactions before its stores.
    StoreTransactions& store;
};
