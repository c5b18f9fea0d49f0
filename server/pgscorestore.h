#pragma once
// The score store on PostgreSQL, for several server instances in front of one
// database. Every call is one transaction on a connection of a bounded pool;
// a commit has returned before the call returns Ok, so an acknowledged upload
// survives any instance being killed. Races between instances are settled by
// the database itself (unique keys, row locks, atomic upserts), never by
// memory of one process.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scorestore.h"

class PgScoreStore : public ScoreStore {
public:
    PgScoreStore();
    ~PgScoreStore() override;
    PgScoreStore(const PgScoreStore&) = delete;
    PgScoreStore& operator=(const PgScoreStore&) = delete;

    // Connects to the database that `url` names (postgresql://USER@HOST:PORT/NAME;
    // a password comes from libpq's PGPASSWORD or password file) and applies
    // the migrations it lacks. At most `maxConnections` connections are open
    // at once; a call waits for a free one. 0 on success; otherwise a message
    // in `error`.
    int open(const std::string& url, std::string& error, int maxConnections = 16);
    // The schema version the database now has.
    int schemaVersion();
    // Where the store is, for the log: user, host, port and database, never a
    // password.
    std::string describe();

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
    StoreStatus addVerifiedUnlessCopied(const VerifiedReplay& replay, int64_t now, const std::string& copyReason,
                                        bool& becameBest, bool& copied, RunHolder& holder) override;
    StoreStatus addRefusedReplay(const MD5Hash& replayHash, const std::string& nameKey, const std::string& reason,
                                 int64_t now) override;
    StoreStatus bestScores(const MD5Hash& levelHash, int limit, std::vector<StoredScore>& out) override;
    StoreStatus replayBytes(const MD5Hash& replayHash, std::vector<uint8_t>& out) override;
    StoreStatus levelsWon(const std::string& nameKey, std::vector<MD5Hash>& out) override;
    StoreStatus bumpThrottle(const std::string& key, int64_t now, int64_t windowSeconds,
                             ThrottleState& after) override;
    StoreStatus readThrottle(const std::string& key, ThrottleState& out) override;
    StoreStatus clearThrottle(const std::string& key) override;
    StoreStatus chargeThrottle(const std::string& key, int64_t amount, int64_t limit, int64_t now,
                               int64_t windowSeconds, bool& charged) override;

    class Connection;

private:
    class Lease;
    std::unique_ptr<Connection> connect(std::string& error);

    std::string url;
    int maxConnections = 16;
    std::mutex poolLock;
    std::condition_variable poolFreed;
    int live = 0;  // connections open, idle or leased
    std::vector<std::unique_ptr<Connection>> idle;
};
