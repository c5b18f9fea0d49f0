#include "datafolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "resourcelist.h"
#include "utils.h"

namespace {

bool writeWhole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Without its user data root the program ends before it has a window or its
// own log, and a player who started it from a launcher never sees standard
// error. The reason goes to a log in the state folder too, the place Linux
// programs keep their logs, as a line of the program's log format. Appended,
// so the reasons of earlier runs stay; never through a symbolic link or into
// anything but a plain file, whose contents the line would replace. Its path
// once the line is on the disk, or empty: the message must not send the
// player to a file that lacks it.
std::string appendToFallbackLog(const std::string& line) {
    const std::string folder = getStateFolder() + "/vaultwing";
    if (!createDirectories(folder)) return std::string();
    const std::string path = folder + "/log.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return std::string();
    struct stat st;
    bool written = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && writeWhole(fd, line) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    return written ? path : std::string();
}

}  // namespace

void setupWorkingDir() {
    ResourceList* r = globalResources();
    r->userDataRoot = getUserDataPath("Vaultwing");
    // Read before the current directory changes: it is where the program started.
    r->programDataRoot = getProgramDataPath("Vaultwing");
    if (!setWorkingDirectory(r->userDataRoot)) {
        std::string message = "Couldn't use the user data folder:\n" + r->userDataRoot;
        const std::string log = appendToFallbackLog("0: Fatal Error: " + message + "\r\n");
        if (!log.empty()) message += "\nThis message is also in " + log;
        messageBoxAndQuit("Fatal Error", message);
    }
    std::printf("user data root: %s\n", r->userDataRoot.c_str());
    std::printf("program data root: %s\n", r->programDataRoot.c_str());

    r->namedReplaysRoot = "lev/Named Replays";
    r->unnamedReplaysRoot = "unnamedreplays";
    // One level at a time, parents first. "lev/Custom Levels" is where the editor
    // saves its playtest level, so it must exist before the first playtest.
    createDirectory(r->userDataRoot + "/lev");
    createDirectory(r->namedReplaysRoot);
    createDirectory(r->unnamedReplaysRoot);
    createDirectory("lev/Custom Levels");
    std::printf("working dir=%s\n", getWorkingDirectory().c_str());
}
