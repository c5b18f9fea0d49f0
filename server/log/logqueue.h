#pragma once
// The log's lines on their way from the threads that log them to the one
// thread that writes them. Adding a line never waits: a slow or stalled
// output must not hold up the event loop or a worker. The queue holds at most
// `maxBytes` of lines; a line past that is dropped and counted, and the
// writer says how many were.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class LogQueue {
public:
    struct Line {
        std::time_t at = 0;  // when it was logged
        std::string text;
    };
    explicit LogQueue(size_t maxBytes);

    // False when the line was dropped (the queue full).
    bool add(Line line);

    // Waits up to `wait` for lines, then moves out all that wait, with the
    // count of lines dropped since the last take. The lines taken stay
    // pending until written() says so.
    void take(std::vector<Line>& out, uint64_t& dropped, std::chrono::milliseconds wait);
    void written();
    // Wakes the writer's take() even with no line to take.
    void wake();

    // Waits until every line added so far is written (and a wake() taken) or
    // `wait` passes; false when it passed.
    bool drained(std::chrono::milliseconds wait);

private:
    const size_t maxBytes;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Line> lines;
    size_t bytes = 0;
    uint64_t dropped = 0;
    bool writerBusy = false;  // between a take() and its written()
    bool woken = false;
};
