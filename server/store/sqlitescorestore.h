#pragma once
// The score store on SQLite: one database file in the server's data folder,
// in WAL mode with full syncs, so a call that returned Ok survives a crash
// or a killed process. Several processes may open the same file.
//
// The file holds password hashes: it is made readable by its owner alone,
// also when an older server left it (and its -wal and -shm) readable by
// others. Every failure is logged with SQLite's own message. A file the
// server cannot write is refused at open; a file removed or replaced while
// the server runs (a restore, a mistaken rm) is noticed before each write,
// and the write is refused rather than acknowledged into a file nobody will
// open again. So is a file whose content went back (an older backup copied
// over it): its write generation, which every write counts up and every
// checkpoint puts into the file, is lower than one this store saw there.
// Writing on would mix the old file with the newer log into a corrupt one.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sqlscorestore.h"

class SqliteScoreStore : public SqlScoreStore {
public:
    // Failures go to `log` (the server's log, which bounds the store's lines
    // apart, unless a test listens).
    SqliteScoreStore();
    explicit SqliteScoreStore(Log log);
    ~SqliteScoreStore() override;

    // Opens (creating when missing) the database file and applies the
    // migrations it lacks. 0 on success; otherwise a message in `error`.
    int open(const std::string& path, std::string& error);

protected:
    std::unique_ptr<StoreConnection> connect(std::string& error) override;
    // False (and said in the log) when the path no longer names the file
    // that open() opened.
    bool mayWrite() override;
    bool beforeCommit(StoreConnection& c) override;
    void afterCommit() override;
    bool oneWriterAtATime() const override { return true; }

private:
    // Reads the generation in the file's own bytes; true when the content
    // went back since (it stays so: the server must be restarted).
    bool contentWentBack();
    // Makes the database and its -wal and -shm files their owner's alone.
    void keepToOwner();

    std::string path;
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
    std::mutex generationLock;
    bool generationSeen = false;
    uint32_t highestGeneration = 0;
    // Set once the content went back; read by every connection as it closes.
    std::shared_ptr<std::atomic<bool>> wentBack = std::make_shared<std::atomic<bool>>(false);
};
