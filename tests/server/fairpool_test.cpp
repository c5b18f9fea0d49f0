// The worker pool that takes jobs in turn between addresses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "fairpool.h"

namespace {

using Clock = FairPool::Clock;

// Jobs that record, in order, which ran and which expired; the first job
// held until released, so the others queue behind it.
class Recorder {
public:
    FairPool::Job job(const std::string& name) {
        return [this, name](bool run) {
            std::unique_lock<std::mutex> guard(lock);
            order.push_back(run ? name : name + " expired");
            changed.notify_all();
            if (name == "hold") changed.wait(guard, [&] { return released; });
        };
    }
    void waitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return order.size() >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> order;
    bool released = false;
};

TEST(FairPool, AddressesTakeTurnsWithinTheirBoundsAndLateJobsExpire) {
    Recorder r;
    const Clock::time_point later = Clock::now() + std::chrono::hours(1);
    {
        FairPool pool(1, 3, 6);
        ASSERT_EQ(pool.submit("hold", later, r.job("hold")), FairPool::Queued::Yes);
        r.waitFor(1);  // the one thread is held from here on
        for (const char* name : {"a1", "a2", "a3"}) EXPECT_EQ(pool.submit("a", later, r.job(name)), FairPool::Queued::Yes);
        EXPECT_EQ(pool.submit("a", later, r.job("a4")), FairPool::Queued::AddressFull);
        EXPECT_EQ(pool.submit("b", later, r.job("b1")), FairPool::Queued::Yes);
        EXPECT_EQ(pool.submit("c", Clock::now(), r.job("c1")), FairPool::Queued::Yes);
        EXPECT_EQ(pool.submit("b", later, r.job("b2")), FairPool::Queued::Yes);
        EXPECT_EQ(pool.submit("d", later, r.job("d1")), FairPool::Queued::PoolFull);
        r.release();
    }  // the pool finishes its queue before it ends
    const std::vector<std::string> expected = {"hold", "c1 expired", "a1", "b1", "a2", "b2", "a3"};
    EXPECT_EQ(r.seen(), expected);
}

}  // namespace
