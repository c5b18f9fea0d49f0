#include "sqlitescorestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "serverlog.h"
#include "sqliteconnection.h"

SqliteScoreStore::SqliteScoreStore() : SqliteScoreStore(serverLogStore) {}
SqliteScoreStore::SqliteScoreStore(Log l) : SqlScoreStore(std::move(l)) {}
SqliteScoreStore::~SqliteScoreStore() = default;

std::unique_ptr<StoreConnection> SqliteScoreStore::connect(std::string& error) {
    std::unique_ptr<StoreConnection> c = SqliteConnection::open(
        path, [this](const std::string& l) { say(l); }, wentBack, error);
    if (!c) error = "sqlite: cannot open " + path + ": " + error;
    return c;
}

namespace {

// Where SQLite's header keeps the user version (big-endian).
const off_t USER_VERSION_OFFSET = 60;

// The write generation in the file's own bytes (0 for a file without a
// header yet); false when the file cannot be read.
bool fileGeneration(const std::string& path, uint32_t& out) {
    out = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char b[4] = {0, 0, 0, 0};
    const ssize_t n = pread(fd, b, sizeof b, USER_VERSION_OFFSET);
    close(fd);
    if (n < 0) return false;
    if (n == static_cast<ssize_t>(sizeof b))
        out = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

// Serial-number order: a generation that wrapped past 2^32 is still later.
bool earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

bool SqliteScoreStore::contentWentBack() {
    uint32_t now = 0;
    const bool read = fileGeneration(path, now);
    std::lock_guard<std::mutex> guard(generationLock);
    if (read && generationSeen && earlier(now, highestGeneration)) *wentBack = true;
    if (read && !*wentBack && (!generationSeen || earlier(highestGeneration, now))) {
        highestGeneration = now;
        generationSeen = true;
    }
    return *wentBack;
}

bool SqliteScoreStore::mayWrite() {
    struct stat now;
    if (stat(path.c_str(), &now) != 0 || now.st_dev != openedDevice || now.st_ino != openedInode) {
        say("sqlite: the database file " + path +
            " was removed or replaced since the server opened it: writes are refused (restart the server to "
            "use the "
            "file there now)");
        return false;
    }
    if (contentWentBack()) {
        say("sqlite: the content of the database file " + path +
            " went back to an older state since the server opened it (a backup copied over it?): writes are "
            "refused (stop the server and restore as README.md says)");
        return false;
    }
    return true;
}

bool SqliteScoreStore::beforeCommit(StoreConnection& c) {
    // Every connection of this store is SQLite's.
    return static_cast<SqliteConnection&>(c).advanceGeneration();
}

void SqliteScoreStore::afterCommit() {
    // The commit may have run a checkpoint: the file's generation moved on.
    contentWentBack();
}

void SqliteScoreStore::keepToOwner() {
    // A file an older server made keeps the mode it had; the server's own
    // files are their owner's alone.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = path + suffix;
        struct stat st;
        // Only the others' rights go: a file its owner may not write stays so
        // (and is refused below in SQLite's words).
        if (stat(file.c_str(), &st) != 0 || (st.st_mode & 077) == 0) continue;
        if (chmod(file.c_str(), st.st_mode & 0700) == 0)
            say("sqlite: " + file + " was readable by others: made its owner's alone");
        else
            say("sqlite: cannot make " + file + " its owner's alone: " + std::strerror(errno));
    }
}

int SqliteScoreStore::open(const std::string& file, std::string& error) {
    path = file;
    keepToOwner();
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
        path, [this](const std::string& l) { say(l); }, wentBack, error);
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
    contentWentBack();
    // Connections are cheap and SQLite lets one writer in at a time: the
    // pool grows with the threads that call.
    startPool(INT_MAX, std::move(c));
    return 0;
}
