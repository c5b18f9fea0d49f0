#pragma once
// The score store's logic, once, over a connection that SQLite or libpq sits
// behind (storeconnection.h): the two stores differ only in how they open
// their database, so they run the very same statements and cannot drift.
//
// Connections come from a pool of at most `maxConnections`; a call waits for
// a free one. Every write is one transaction: committed whole, or rolled back
// and Failed. A transaction the database aborted to settle a race
// (serialization failure, deadlock) is run again, a few times.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scorestore.h"
#include "storeconnection.h"

// A level's held runs as an upload read them before its write (sqlscorestore.cpp).
struct HeldRunsRead;

class SqlScoreStore : public ScoreStore {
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

    // A new connection to the store's database; null with the reason.
    virtual std::unique_ptr<StoreConnection> connect(std::string& error) = 0;
    // Asked before each write transaction: false refuses the write (the
    // store has said why in the log).
    virtual bool mayWrite() { return true; }
    // Inside each write transaction, before its commit: false fails it.
    virtual bool beforeCommit(StoreConnection&) { return true; }
    // After each write transaction that committed.
    virtual void afterCommit() {}
    // True for a database that lets one writer in at a time: the store's own
    // threads then take turns before they begin, instead of each polling the
    // database's lock with growing sleeps.
    virtual bool oneWriterAtATime() const { return false; }

    // Applies the migrations the database lacks on `c`, each in its own
    // transaction, checked inside it. 0 on success; otherwise a message.
    int migrate(StoreConnection& c, std::string& error);
    // Sets the pool's bound and keeps `c` (the connection open() used) in it.
    void startPool(int maxConnections, std::unique_ptr<StoreConnection> c);
    // The store's log, folding line breaks.
    void say(const std::string& line) const;

    class Lease;

private:
    // Reads the held runs an upload is judged against and shows them to
    // `judge` outside any transaction (the judgement's costly part holds up
    // no other write); the write then reads only what came or changed since.
    // With `unlessHeld`, nothing when the upload's identity is held already.
    void judgeBeforeWrite(const VerifiedReplay& rep, const CopyJudge& judge, bool unlessHeld, HeldRunsRead& out);
    // Runs `body` in a write transaction on a connection of the pool.
    template <class Body>
    StoreStatus write(Body body);
    // Runs `body` on a connection of the pool, outside any transaction.
    template <class Body>
    StoreStatus read(Body body);
    // The account the one-row query `sql` finds by `key`.
    StoreStatus accountBy(const char* sql, const std::string& key, StoredAccount& out);

    Log log;
    int maxConnections = 1;
    std::mutex poolLock;
    std::condition_variable poolFreed;
    int live = 0;  // connections open, idle or leased
    std::vector<std::unique_ptr<StoreConnection>> idle;
    // Held from a write's begin to its end when oneWriterAtATime().
    std::mutex writerTurn;
};
