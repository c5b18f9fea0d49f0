/*
 * Writes timestamped lines to one FILE, which starts as standard output and can be switched to a
 * private duplicate of it while descriptor 1 is pointed at /dev/null.
 */
#include "serverlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Where the log writes: standard output, or the copy of it that
// serverLogOwnStandardOutput made.
std::FILE* logFile = nullptr;

}  // namespace

void serverLog(const std::string& line) {
    static std::mutex lock;
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::lock_guard<std::mutex> guard(lock);
    std::FILE* out = logFile ? logFile : stdout;
    std::fprintf(out, "%s %s\n", stamp, line.c_str());
    std::fflush(out);
}

bool serverLogOwnStandardOutput(std::string& error) {
    // Flushed first, or text still buffered would later go to /dev/null instead of the original
    // output.
    std::fflush(stdout);
    // At least 3, so the copy never takes a closed standard descriptor's number.
    const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* file = copy >= 0 && nothing >= 0 ? fdopen(copy, "w") : nullptr;
    if (!file || dup2(nothing, STDOUT_FILENO) < 0) {
        error = std::strerror(errno);
        if (file)
            std::fclose(file);
        else if (copy >= 0)
            close(copy);
        if (nothing >= 0) close(nothing);
        return false;
    }
    close(nothing);
    logFile = file;
    return true;
}
