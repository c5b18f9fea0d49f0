#pragma once
// The fingerprint fill run beside the service: a run at a time, each a turn
// of the verification pool's fill client, so the pool's rules share its
// threads between the fill and the addresses uploading (the fill waits
// behind players that have used less of them, and is never shut out). A
// passing error pauses it (holding no thread of the pool's) and it goes on:
// uploads held on a level not yet filled in never wait for a restart. The
// fill command (--backfill-fingerprints) runs it so too, on a pool of its
// own, and ends it on a lasting failure (FillPauses::giveUpAfter).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "fingerprintbackfill.h"
#include "verifypool.h"

// How long the fill pauses after a passing error (a store call failed, a held
// upload's check could not run): the first pause, doubled after each error in
// a row up to the longest.
struct FillPauses {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{60000};
    // The store failures in a row (each paused for) after which the fill
    // ends, given up (0: never, as the server's own fill, which serves on).
    int giveUpAfter = 0;
    // The pause after the `errorsInARow`th error in a row (1: the first).
    std::chrono::milliseconds after(int errorsInARow) const;
};

class BackgroundFill {
public:
    using Ended = std::function<void(const FingerprintBackfill::Outcome&)>;
    using Pauses = FillPauses;
    // `fill` verifies through `pool` (VerifyPool::verify); both outlive this.
    // `ended` is told once what the fill did, on the thread that ends it
    // (by itself, or by a stop).
    BackgroundFill(VerifyPool& pool, FingerprintBackfill& fill, Ended ended = nullptr, Pauses pauses = Pauses());
    ~BackgroundFill();
    BackgroundFill(const BackgroundFill&) = delete;
    BackgroundFill& operator=(const BackgroundFill&) = delete;

    // Queues the fill's first turn.
    void start();
    // Takes no further turn, waits for the one queued or running to be
    // called (or ends a pause at once), and says what the fill did.
    FingerprintBackfill::Outcome stop();
    // Waits for the fill to end by itself (or by a stop).
    FingerprintBackfill::Outcome wait();

private:
    // Queues the next turn (none when the pool takes none: the fill ends).
    void queueTurn();
    void turn(FairPool::Call call);
    // The pauser's thread: each pause waited out (or cut short by a stop),
    // then the next turn queued.
    void pauseThenGoOn();
    // The fill is out of the pool: `finished` when it ended by itself.
    void end(bool finished);
    FingerprintBackfill::Outcome outcome();

    VerifyPool& pool;
    FingerprintBackfill& fill;
    const Ended ended;
    const Pauses pauses;
    std::mutex lock;
    std::condition_variable changed;
    bool inPool = false;  // a turn queued, running or paused
    bool stopping = false;
    bool finished = false;  // the fill has ended by itself
    bool gaveUp = false;    // ended on a lasting failure
    bool pausing = false;   // the pauser waits out `pause` before the next turn
    bool quitting = false;  // the pauser's thread ends
    std::chrono::milliseconds pause{0};
    int errorsInARow = 0;
    std::thread pauser;
};
