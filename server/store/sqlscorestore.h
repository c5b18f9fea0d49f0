#pragma once
// The score store's logic, once, over a connection that SQLite or libpq sits
// behind (storeconnection.h): the two stores differ only in how they open
// their database (StoreDatabase), so they run the very same statements and
// cannot drift. One opened store is its three parts over one pool of
// connections (StoreTransactions): the accounts (SqlAccountStore), the runs
// (SqlRunStore) and the throttles (SqlThrottleStore).
#include <memory>
#include <string>
#include <vector>

#include "scorestore.h"
#include "sqlaccountstore.h"
#include "sqlrunstore.h"
#include "sqlthrottlestore.h"
#include "storeconnection.h"
#include "storedatabase.h"
#include "storetransactions.h"

class SqlScoreStore : public ScoreStore, protected StoreDatabase {
public:
    using Log = StoreLog;
    ~SqlScoreStore() override;
    SqlScoreStore(const SqlScoreStore&) = delete;
    SqlScoreStore& operator=(const SqlScoreStore&) = delete;

    // The schema version the database now has; -1 when it cannot be read.
    int schemaVersion();

    StoreStatus createAccount(const StoredAccount& account, const std::string& firstTokenDigest,
                              int64_t now) override;
    StoreStatus findAccount(const std::string& nameKey, StoredAccount& out) override;
    StoreStatus setPasswordHash(const std::string& nameKey, const std::string& passwordHash) override;
    StoreStatus addToken(const std::string& nameKey, const std::string& tokenDigest, int64_t now,
                         int keepPerAccount) override;
    StoreStatus accountOfToken(const std::string& tokenDigest, StoredAccount& out) override;
    StoreStatus raiseUnlocked(const std::string& nameKey, const int32_t atLeast[STORE_TIERS],
                              int32_t out[STORE_TIERS]) override;

    StoreStatus replaysHeld(const std::vector<MD5Hash>& replays, std::vector<bool>& held) override;
    StoreStatus addVerifiedReplay(const VerifiedReplay& replay, int64_t now, bool& becameBest) override;
    StoreStatus addVerifiedUnlessCopied(const VerifiedReplay& replay, int64_t now,
                                        const std::string& copyReason, const CopyJudge& judge,
                                        bool& becameBest, bool& copied, RunHolder& holder) override;
    StoreStatus runsWithoutFingerprints(int limit, std::vector<UnprintedRun>& out) override;
    StoreStatus setRunFingerprints(const MD5Hash& replayHash, const MD5Hash& pathDigest,
                                   const std::vector<uint64_t>& fingerprints,
                                   const std::vector<uint8_t>& keyChanges) override;
    StoreStatus passOverRun(const MD5Hash& replayHash) override;
    StoreStatus retryPassedOverRuns() override;
    StoreStatus holdWhileLevelUnfilled(const VerifiedReplay& replay, int64_t now, bool& held) override;
    StoreStatus heldUploadsReady(int limit, std::vector<UnprintedRun>& out) override;
    StoreStatus releaseHeldUpload(const VerifiedReplay& replay, const std::string& copyReason,
                                  const CopyJudge& judge, bool& becameBest, bool& copied,
                                  RunHolder& holder) override;
    StoreStatus dropHeldUpload(const MD5Hash& replayHash) override;
    StoreStatus addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey,
                                 const std::string& reason, int64_t now) override;
    StoreStatus bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) override;
    StoreStatus bestScoresOfLevels(const std::vector<MD5Hash>& levels, int limit,
                                   std::vector<std::vector<StoredScore>>& out) override;
    StoreStatus replaySizes(const std::vector<MD5Hash>& replays, std::map<MD5Hash, size_t>& out) override;
    StoreStatus replaysBytes(const std::vector<MD5Hash>& replays,
                             std::map<MD5Hash, std::vector<uint8_t>>& out) override;
    StoreStatus levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) override;

    StoreStatus bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                             ThrottleState& after) override;
    StoreStatus readThrottle(const std::string& key, ThrottleState& out) override;
    StoreStatus clearThrottle(const std::string& key) override;
    StoreStatus chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                               int64_t windowSeconds, bool& charged) override;

protected:
    // Failures go to `log`, each on one line.
    explicit SqlScoreStore(Log log);

    // Applies the migrations the database lacks on `c`, each in its own
    // transaction, checked inside it. 0 on success; otherwise a message.
    int migrate(StoreConnection& c, std::string& error);
    // Sets the pool's bound and keeps `c` (the connection open() used) in it.
    void startPool(int maxConnections, std::unique_ptr<StoreConnection> c);
    // The store's log, folding line breaks.
    void say(const std::string& line) const;

private:
    StoreTransactions transactions;
    SqlAccountStore accounts;
    SqlRunStore runs;
    SqlThrottleStore throttles;
};
