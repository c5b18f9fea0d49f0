#include "serverlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "logwriter.h"

namespace {

// Room for some seconds of a busy server's lines; past it, lines are dropped
// (and counted) rather than kept in memory while the output is stalled.
const size_t QUEUE_BYTES = 4u << 20;

// Lives as long as the process: a thread still blocked on a stalled output at
// exit must find it there. Never destroyed.
LogWriter& writer() {
    static LogWriter* w = new LogWriter(STDOUT_FILENO, QUEUE_BYTES);
    return *w;
}

}  // namespace

std::string serverLogOneLine(const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void serverLog(const std::string& line) { writer().log(serverLogOneLine(line)); }

void serverLogStore(const std::string& line) {
    writer().log(serverLogOneLine(line), LogSummary::Source::Store);
}

void serverLogFill(const std::string& line) { writer().log(serverLogOneLine(line), LogSummary::Source::Fill); }

bool serverLogFlush(int milliseconds) { return writer().flush(std::chrono::milliseconds(milliseconds)); }

bool serverLogOwnStandardOutput(std::string& error) {
    std::fflush(stdout);
    const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (copy < 0 || nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0) {
        error = std::strerror(errno);
        if (copy >= 0) close(copy);
        if (nothing >= 0) close(nothing);
        return false;
    }
    close(nothing);
    writer().writeTo(copy);
    return true;
}
