#pragma once
// The replay verification on a fixed number of threads. A caller hands over one
// replay and waits for its result; at most `maxWaiting` replays wait for a
// thread, further callers wait for room, so neither threads nor queued replay
// bytes grow with the load. A verifier that throws refuses that replay
// (VerifyOutcome::Failed) and the pool goes on.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "replayverifier.h"

class VerifyPool {
public:
    using Verifier = std::function<VerifyResult(const std::vector<uint8_t>&)>;
    VerifyPool(int threads, int maxWaiting, Verifier verifier);
    // Finishes every replay handed over, then ends the threads.
    ~VerifyPool();
    VerifyPool(const VerifyPool&) = delete;
    VerifyPool& operator=(const VerifyPool&) = delete;

    // Verifies on one of the pool's threads; blocks until the result is there.
    VerifyResult verify(const std::vector<uint8_t>& replayFileBytes);
    // Replays verified at once.
    int threadCount() const { return static_cast<int>(threads.size()); }

private:
    struct Job;
    void work();
    // The verifier's result, or Failed when it threw.
    VerifyResult verifyGuarded(const std::vector<uint8_t>& bytes);

    Verifier verifier;
    size_t maxWaiting;
    std::mutex lock;
    std::condition_variable jobsChanged;
    std::deque<std::shared_ptr<Job>> waiting;
    bool ending = false;
    std::vector<std::thread> threads;
};
