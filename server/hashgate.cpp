/*
 * Counts running and waiting callers under one mutex; a Pass takes a place when constructed and
 * its destructor gives back only a place it got.
 */
#include "hashgate.h"

#include <chrono>

HashGate::HashGate(int a, int w, int ms)
    : atOnce(a < 1 ? 1 : a), maxWaiting(w < 0 ? 0 : w), waitMilliseconds(ms < 0 ? 0 : ms) {}

bool HashGate::enter() {
    std::unique_lock<std::mutex> guard(lock);
    if (running < atOnce) {
        ++running;
        return true;
    }
    if (waiting >= maxWaiting) return false;
    ++waiting;
    // The wait releases the mutex, so leave() can lower `running` meanwhile; the condition is
    // tested again with it held.
    const bool placed = freed.wait_for(guard, std::chrono::milliseconds(waitMilliseconds),
                                       [&] { return running < atOnce; });
    --waiting;
    if (placed) ++running;
    return placed;
}

void HashGate::leave() {
    {
        std::lock_guard<std::mutex> guard(lock);
        --running;
    }
    freed.notify_one();
}

HashGate::Pass::Pass(HashGate& g) : gate(g), entered(g.enter()) {}

HashGate::Pass::~Pass() {
    if (entered) gate.leave();
}
