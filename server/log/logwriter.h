#pragma once
// The thread that writes the log's lines to a file descriptor, each with the
// UTC time it was logged. Logging never waits for the output: lines go
// through a bounded LogQueue (what it drops is counted and said once the
// output takes lines again), and refusals are summarized by a LogSummary
// before they are queued.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "logqueue.h"
#include "logsummary.h"

class LogWriter {
public:
    LogWriter(int fd, size_t queueBytes, LogSummary summary = LogSummary());
    // Ends the thread: waits for it, so a writer whose output is stalled is
    // destroyed only once the output takes its lines or fails.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void log(const std::string& line, LogSummary::Source source = LogSummary::Source::Server);
    // The descriptor written to from the next line on.
    void writeTo(int fd) { out = fd; }
    // Writes the summaries still counting and waits until every line logged
    // so far is written, or `wait` passes (false).
    bool flush(std::chrono::milliseconds wait);

private:
    void run();
    void writeAll(const std::string& text);

    std::atomic<int> out;
    LogQueue queue;
    // Lines are summarized before they are queued, so that a flood of
    // refusals takes one place in the queue, not the places of every other
    // line while the output is slow.
    std::mutex summaryLock;
    LogSummary summary;
    std::atomic<bool> ending{false}, stopping{false};
    std::thread thread;
};
