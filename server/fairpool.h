#pragma once
// A fixed number of threads that take jobs in turn from the addresses that
// queued them (round robin), so one address with many jobs waits behind its
// own, never in front of everyone else's. Each address may queue a bounded
// number of jobs, all addresses together another bound; a job still queued at
// its deadline is not run but told so, at the latest when a thread next looks
// for work.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FairPool {
public:
    using Clock = std::chrono::steady_clock;
    // Called once on a pool thread: true to do the work, false when its
    // deadline passed while it waited.
    using Job = std::function<void(bool run)>;
    enum class Queued { Yes, AddressFull, PoolFull };

    FairPool(int threads, size_t perAddress, size_t total);
    // Runs (or expires) every job queued, then ends the threads.
    ~FairPool();
    FairPool(const FairPool&) = delete;
    FairPool& operator=(const FairPool&) = delete;

    Queued submit(const std::string& address, Clock::time_point deadline, Job job);

private:
    struct Entry {
        Clock::time_point deadline;
        Job job;
    };
    void work();
    // The next job in turn, with the expired ones moved to `expired`;
    // false when there is none.
    bool take(Entry& next, std::vector<Entry>& expired);

    const size_t perAddress;
    const size_t total;
    std::mutex lock;
    std::condition_variable changed;
    // Jobs per address, and the addresses in their turn order.
    std::map<std::string, std::deque<Entry>> queues;
    std::list<std::string> turns;
    size_t queued = 0;
    bool ending = false;
    std::vector<std::thread> threads;
};
