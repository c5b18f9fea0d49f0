#include "verifypool.h"

#include <exception>
#include <string>

struct VerifyPool::Job {
    const std::vector<uint8_t>* bytes;
    VerifyResult result;
    bool done = false;
    std::condition_variable finished;
};

VerifyPool::VerifyPool(int threadCount, int waitingMax, Verifier v)
    : verifier(std::move(v)), maxWaiting(static_cast<size_t>(waitingMax < 1 ? 1 : waitingMax)) {
    for (int i = 0; i < (threadCount < 1 ? 1 : threadCount); ++i) threads.emplace_back([this] { work(); });
}

VerifyPool::~VerifyPool() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    jobsChanged.notify_all();
    for (std::thread& t : threads) t.join();
}

VerifyResult VerifyPool::verify(const std::vector<uint8_t>& bytes) {
    auto job = std::make_shared<Job>();
    job->bytes = &bytes;
    std::unique_lock<std::mutex> guard(lock);
    jobsChanged.wait(guard, [&] { return waiting.size() < maxWaiting; });
    waiting.push_back(job);
    jobsChanged.notify_all();
    job->finished.wait(guard, [&] { return job->done; });
    return job->result;
}

VerifyResult VerifyPool::verifyGuarded(const std::vector<uint8_t>& bytes) {
    // Our code throws nothing, but the standard library can (bad_alloc on a
    // hostile replay, or when memory is short): that replay is not verified,
    // and the server goes on.
    VerifyResult failed;
    failed.outcome = VerifyOutcome::Failed;
    try {
        return verifier(bytes);
    } catch (const std::exception& e) {
        failed.reason = e.what();
    } catch (...) {
        failed.reason = "an unknown exception";
    }
    return failed;
}

void VerifyPool::work() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        jobsChanged.wait(guard, [&] { return ending || !waiting.empty(); });
        if (waiting.empty()) return;  // ending, and nothing left
        std::shared_ptr<Job> job = waiting.front();
        waiting.pop_front();
        jobsChanged.notify_all();  // room for a caller that waits for it
        guard.unlock();
        VerifyResult r = verifyGuarded(*job->bytes);
        guard.lock();
        job->result = r;
        job->done = true;
        job->finished.notify_all();
    }
}
