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

#include <string>

#include "sqlscorestore.h"

class SqliteScoreStore : public SqlScoreStore {
public:
    // Failures go to `log` (the server's log unless a test listens).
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

private:
    std::string path;
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
};
