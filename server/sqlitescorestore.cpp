#include "sqlitescorestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "serverlog.h"
#include "sqliteconnection.h"

SqliteScoreStore::SqliteScoreStore() : SqliteScoreStore(serverLog) {}
SqliteScoreStore::SqliteScoreStore(Log l) : SqlScoreStore(std::move(l)) {}
SqliteScoreStore::~SqliteScoreStore() = default;

std::unique_ptr<StoreConnection> SqliteScoreStore::connect(std::string& error) {
    std::unique_ptr<StoreConnection> c = SqliteConnection::open(
        path, [this](const std::string& l) { say(l); }, error);
    if (!c) error = "sqlite: cannot open " + path + ": " + error;
    return c;
}

bool SqliteScoreStore::mayWrite() {
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_dev == openedDevice && now.st_ino == openedInode) return true;
    say("sqlite: the database file " + path +
        " was removed or replaced since the server opened it: writes are refused (restart the server to use "
        "the "
        "file there now)");
    return false;
}

int SqliteScoreStore::open(const std::string& file, std::string& error) {
    path = file;
    // Made here, before SQLite makes it, so that it is the owner's alone from
    // its first byte; SQLite gives its -wal and -shm files the same mode.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    } else {
        const int why = errno;
        // A file that is there but may not be written is refused below, in
        // SQLite's terms.
        if (access(path.c_str(), F_OK) != 0) {
            error = std::string("cannot create the database file: ") + std::strerror(why);
            return 1;
        }
    }
    std::unique_ptr<SqliteConnection> c = SqliteConnection::open(
        path, [this](const std::string& l) { say(l); }, error);
    if (!c) return 1;
    // SQLite opens a file it may not write for reading without a word: a
    // server on it would fail every write.
    if (c->readOnly()) {
        error = "the database file is read-only: the server must be able to write it";
        return 5;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "the database file cannot be found after opening it";
        return 1;
    }
    openedDevice = st.st_dev;
    openedInode = st.st_ino;
    if (int rc = migrate(*c, error)) return rc;
    // Connections are cheap and SQLite lets one writer in at a time: the
    // pool grows with the threads that call.
    startPool(INT_MAX, std::move(c));
    return 0;
}
