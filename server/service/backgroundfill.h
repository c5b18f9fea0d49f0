#pragma once
// The fingerprint fill run beside the service: a run at a time, each a turn
// of the verification pool's fill client, so the pool's rules share its
// threads between the fill and the addresses uploading (the fill waits
// behind players that have used less of them, and is never shut out).
#include <condition_variable>
#include <functional>
#include <mutex>

#include "fingerprintbackfill.h"
#include "verifypool.h"

class BackgroundFill {
public:
    using Ended = std::function<void(const FingerprintBackfill::Outcome&)>;
    // `fill` verifies through `pool` (VerifyPool::verify); both outlive this.
    // `ended` is told once what the fill did, on the thread that ends it
    // (by itself, or by a stop).
    BackgroundFill(VerifyPool& pool, FingerprintBackfill& fill, Ended ended = nullptr);
    ~BackgroundFill() { stop(); }
    BackgroundFill(const BackgroundFill&) = delete;
    BackgroundFill& operator=(const BackgroundFill&) = delete;

    // Queues the fill's first turn.
    void start();
    // Takes no further turn, waits for the one queued or running to be
    // called, and says what the fill did.
    FingerprintBackfill::Outcome stop();
    // Waits for the fill to end by itself (or by a stop).
    FingerprintBackfill::Outcome wait();

private:
    // Queues the next turn (none when the pool takes none: the fill ends).
    void queueTurn();
    void turn(FairPool::Call call);
    // The fill is out of the pool: `finished` when it ended by itself.
    void end(bool finished);
    FingerprintBackfill::Outcome outcome();

    VerifyPool& pool;
    FingerprintBackfill& fill;
    const Ended ended;
    std::mutex lock;
    std::condition_variable changed;
    bool inPool = false;  // a turn queued or running
    bool stopping = false;
    bool finished = false;  // the fill has ended by itself
};
