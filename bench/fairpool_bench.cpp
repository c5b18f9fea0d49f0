// LIBS: vw_server
// What a request lane's threads spend to take their jobs from a long queue:
// one thread, held while --jobs jobs from --addresses addresses are queued
// (every one with a deadline, as logins have, or none, as the rest), then
// let go; prints the time the queue took to drain, per job. Work per job
// that grows with the queue shows as a time per job that grows with --jobs.
//
//   fairpool_bench [--jobs 1000,4000,16000] [--addresses N]  (default: each job its own)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fairpool.h"

namespace {

using Clock = FairPool::Clock;

// Seconds the pool took to run `jobs` jobs queued behind a held one.
double drain(size_t jobs, size_t addresses, bool deadlines) {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    size_t ran = 0;
    Clock::time_point start;
    {
        FairPool pool(1, FairPool::UNBOUNDED, FairPool::UNBOUNDED);
        pool.submit("holder", Clock::time_point::max(), [&](FairPool::Call) {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return released; });
        });
        const Clock::time_point deadline = deadlines ? Clock::now() + std::chrono::hours(1) : Clock::time_point::max();
        for (size_t i = 0; i < jobs; ++i)
            pool.submit("10.0." + std::to_string(addresses ? i % addresses : i), deadline, [&](FairPool::Call) {
                std::lock_guard<std::mutex> guard(lock);
                ++ran;
                changed.notify_all();
            });
        start = Clock::now();
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
            changed.notify_all();
        }
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return ran == jobs; });
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes = {1000, 4000, 16000};
    size_t addresses = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--jobs")) {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::strtoul(n.c_str(), nullptr, 10));
        } else if (!std::strcmp(argv[i], "--addresses")) {
            addresses = std::strtoul(argv[i + 1], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: fairpool_bench [--jobs N,N,...] [--addresses N]\n");
            return 2;
        }
    }
    std::printf("%8s %10s %10s %14s\n", "jobs", "addresses", "deadlines", "us per job");
    for (size_t n : sizes)
        for (bool deadlines : {true, false}) {
            const double s = drain(n, addresses, deadlines);
            std::printf("%8zu %10zu %10s %14.2f\n", n, addresses ? addresses : n, deadlines ? "yes" : "no", s * 1e6 / double(n));
        }
    return 0;
}
