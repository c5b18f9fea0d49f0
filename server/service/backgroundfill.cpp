#include "backgroundfill.h"

#include <algorithm>

std::chrono::milliseconds FillPauses::after(int errorsInARow) const {
    // Doubled no further than the longest: errors in a row may go on for
    // days, and their count's power of two would overflow.
    std::chrono::milliseconds pause = first;
    for (int n = 1; n < errorsInARow && pause < longest && pause.count() > 0; ++n) pause *= 2;
    return std::min(pause, longest);
}

BackgroundFill::BackgroundFill(VerifyPool& p, FingerprintBackfill& f, Ended e, Pauses ps)
    : pool(p), fill(f), ended(std::move(e)), pauses(ps), pauser([this] { pauseThenGoOn(); }) {}

BackgroundFill::~BackgroundFill() {
    stop();
    {
        std::lock_guard<std::mutex> guard(lock);
        quitting = true;
    }
    changed.notify_all();
    pauser.join();
}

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
    const FingerprintBackfill::Step step = fill.step();
    if (step == FingerprintBackfill::Step::Ended) return end(true);
    {
        std::unique_lock<std::mutex> guard(lock);
        if (stopping || pool.stopped()) {
            guard.unlock();
            return end(false);
        }
        if (step == FingerprintBackfill::Step::Paused && pauses.giveUpAfter > 0 &&
            fill.storeFailuresInARow() >= pauses.giveUpAfter) {
            gaveUp = true;
            guard.unlock();
            return end(false);
        }
        if (step == FingerprintBackfill::Step::Paused) {
            // Waited out on the pauser's thread, not this one of the pool's.
            pause = pauses.after(++errorsInARow);
            pausing = true;
            changed.notify_all();
            return;
        }
        // Past an upload set aside, the pauses keep growing: when nothing
        // else is left, it is checked again after each.
        if (step == FingerprintBackfill::Step::Went) errorsInARow = 0;
    }
    queueTurn();
}

void BackgroundFill::pauseThenGoOn() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [&] { return pausing || quitting; });
        if (!pausing) return;
        changed.wait_for(guard, pause, [&] { return stopping; });
        pausing = false;
        const bool goOn = !stopping;
        guard.unlock();
        if (goOn)
            queueTurn();
        else
            end(false);
        guard.lock();
    }
}

void BackgroundFill::end(bool byItself) {
    // Told before stop() returns, which waits for it.
    if (ended) {
        FingerprintBackfill::Outcome o = fill.outcome();
        if (!byItself) o.stopped = true;
        {
            std::lock_guard<std::mutex> guard(lock);
            o.gaveUp = gaveUp;
        }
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
    changed.notify_all();
    return wait();
}

FingerprintBackfill::Outcome BackgroundFill::wait() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return !inPool; });
    return outcome();
}

FingerprintBackfill::Outcome BackgroundFill::outcome() {
    FingerprintBackfill::Outcome o = fill.outcome();
    // Ended before it was done: by a stop, or by the pool's, or given up.
    if (!finished) o.stopped = true;
    o.gaveUp = gaveUp;
    return o;
}
