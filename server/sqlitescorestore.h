#pragma once
// The score store on SQLite: one database file in the server's data folder,
// in WAL mode with full syncs, so a call that returned Ok survives a crash
// or a killed process. Several processes may open the same file.
//
// The file holds password hashes: it is made readable by its owner alone.
// Every failure is logged with SQLite's own message. A file the server cannot
// write is refused at open; a file removed or replaced while the server runs
// (a restore, a mistaken rm) is noticed before each write, and the write is
// refused rather than acknowledged into a file nobody will open again.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scorestore.h"

struct sqlite3;

class SqliteScoreStore : public ScoreStore {
public:
    using Log = std::function<void(const std::string&)>;
    // Failures go to `log` (the server's log unless a test listens).
    SqliteScoreStore();
    explicit SqliteScoreStore(Log log);
    ~SqliteScoreStore() override;
    SqliteScoreStore(const SqliteScoreStore&) = delete;
    SqliteScoreStore& operator=(const SqliteScoreStore&) = delete;

    // Opens (creating when missing) the database file and applies the
    // migrations it lacks. 0 on success; otherwise a message in `error`.
    int open(const std::string& path, std::string& error);
    // The schema version the database now has.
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
    // One connection per thread at a time, taken from a pool of idle ones.
    class Lease;

private:
    std::unique_ptr<Connection> openConnection(std::string& error);
    // False (and said in the log) when the path no longer names the file
    // that open() opened.
    bool stillTheOpenedFile();

    std::string path;
    Log log;
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
    std::mutex poolLock;
    std::vector<std::unique_ptr<Connection>> idle;
};
