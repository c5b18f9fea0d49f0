#include "logwriter.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace {

// How often the writer wakes with nothing to write, to write the summaries due.
const auto SUMMARY_TICK = std::chrono::milliseconds(500);

std::string stamp(std::time_t t) {
    char text[32];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

LogWriter::LogWriter(int fd, size_t queueBytes, LogSummary s)
    : out(fd), queue(queueBytes), summary(std::move(s)), thread([this] { run(); }) {}

LogWriter::~LogWriter() {
    stopping = true;
    queue.wake();
    thread.join();
}

void LogWriter::log(const std::string& line, LogSummary::Source source) {
    const std::time_t at = std::time(nullptr);
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(summaryLock);
        lines = summary.take(line, steadyMs(), source);
    }
    for (std::string& l : lines) queue.add(LogQueue::Line{at, std::move(l)});
}

bool LogWriter::flush(std::chrono::milliseconds wait) {
    ending = true;
    // So that the summaries are written even with no line to write.
    queue.wake();
    return queue.drained(wait);
}

void LogWriter::run() {
    // An output closed under the log fails its writes instead of ending the
    // process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::vector<LogQueue::Line> lines;
    uint64_t dropped = 0;
    while (!stopping) {
        queue.take(lines, dropped, SUMMARY_TICK);
        const std::time_t now = std::time(nullptr);
        std::string text;
        if (dropped > 0)
            text += stamp(now) + " " + std::to_string(dropped) +
                    " log lines dropped: the output did not take them as fast as they came\n";
        for (const LogQueue::Line& l : lines) text += stamp(l.at) + " " + l.text + "\n";
        std::vector<std::string> due;
        {
            std::lock_guard<std::mutex> guard(summaryLock);
            due = summary.due(ending || stopping ? INT64_MAX : steadyMs());
        }
        for (const std::string& line : due) text += stamp(now) + " " + line + "\n";
        writeAll(text);
        queue.written();
    }
}

// Blocks as long as the output does: only the writer's thread calls it.
void LogWriter::writeAll(const std::string& text) {
    const int fd = out;
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to write: the lines are lost, not the server
        at += static_cast<size_t>(n);
    }
}
