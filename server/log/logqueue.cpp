/*
 * Passes lines from the logging threads to the writer, with all shared state under one mutex. The
 * writer calls take(), writes what it got, then calls written(). One condition variable serves
 * both take() and drained(), so changes are announced with notify_all.
 */
#include "logqueue.h"

namespace {

// What a queued line costs besides its text.
const size_t LINE_COST = sizeof(LogQueue::Line);

}  // namespace

LogQueue::LogQueue(size_t max) : maxBytes(max) {}

bool LogQueue::add(Line line) {
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t cost = line.text.size() + LINE_COST;
        if (bytes + cost > maxBytes) {
            ++dropped;
            return false;
        }
        bytes += cost;
        lines.push_back(std::move(line));
    }
    changed.notify_all();
    return true;
}

void LogQueue::take(std::vector<Line>& out, uint64_t& droppedSince, std::chrono::milliseconds wait) {
    out.clear();
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, wait, [&] { return !lines.empty() || dropped > 0 || woken; });
    out.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    // Set under the same lock that empties the queue, so drained() can't see it idle while lines
    // are being written. It is set even when nothing was taken: written() must follow each take().
    writerBusy = true;
    woken = false;
    lines.clear();
    bytes = 0;
    droppedSince = dropped;
    dropped = 0;
}

void LogQueue::written() {
    {
        std::lock_guard<std::mutex> guard(lock);
        writerBusy = false;
    }
    changed.notify_all();
}

void LogQueue::wake() {
    {
        std::lock_guard<std::mutex> guard(lock);
        woken = true;
    }
    changed.notify_all();
}

bool LogQueue::drained(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, wait, [&] { return lines.empty() && !writerBusy && !woken; });
}
