#include "backgroundfill.h"

BackgroundFill::BackgroundFill(VerifyPool& p, FingerprintBackfill& f, Ended e)
    : pool(p), fill(f), ended(std::move(e)) {}

void BackgroundFill::start() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (inPool || stopping) return;
        inPool = true;
    }
    queueTurn();
}

void BackgroundFill::queueTurn() {
    if (pool.submit(VerifyPool::FILL_CLIENT, [this](FairPool::Call call) { turn(call); }) != FairPool::Queued::Yes)
        end(false);
}

void BackgroundFill::turn(FairPool::Call call) {
    bool run = call == FairPool::Call::Run;
    if (run) {
        std::lock_guard<std::mutex> guard(lock);
        run = !stopping && !pool.stopped();
    }
    if (!run) return end(false);
    if (!fill.step()) return end(true);
    {
        std::unique_lock<std::mutex> guard(lock);
        if (stopping || pool.stopped()) {
            guard.unlock();
            return end(false);
        }
    }
    queueTurn();
}

void BackgroundFill::end(bool byItself) {
    // Told before stop() returns, which waits for it.
    if (ended) {
        FingerprintBackfill::Outcome o = fill.outcome();
        if (!byItself) o.stopped = true;
        ended(o);
    }
    std::lock_guard<std::mutex> guard(lock);
    finished = byItself;
    inPool = false;
    changed.notify_all();
}

FingerprintBackfill::Outcome BackgroundFill::stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    return wait();
}

FingerprintBackfill::Outcome BackgroundFill::wait() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return !inPool; });
    return outcome();
}

FingerprintBackfill::Outcome BackgroundFill::outcome() {
    FingerprintBackfill::Outcome o = fill.outcome();
    // Ended before it was done: by a stop, or by the pool's.
    if (!finished) o.stopped = true;
    return o;
}
