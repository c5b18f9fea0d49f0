// The worker pool that takes jobs in turn between addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fairpool.h"

namespace {

using Clock = FairPool::Clock;
using Call = FairPool::Call;
using Queued = FairPool::Queued;

// Jobs that record, in order, which ran, which expired and which gave way;
// the jobs named "hold..." are held until released (one by name, or all),
// so the others queue behind them.
class Recorder {
public:
    FairPool::Job job(const std::string& name) {
        return [this, name](Call call) {
            std::unique_lock<std::mutex> guard(lock);
            order.push_back(name + suffix(call));
            changed.notify_all();
            if (call == Call::Run && name.compare(0, 4, "hold") == 0)
                changed.wait(guard, [&] { return released || freed.count(name); });
        };
    }
    // Queues `name` (a "hold..." job) and waits until it holds a thread, the
    // `seen`-th call recorded; false when it found no place.
    bool holdThread(FairPool& pool, const std::string& address, const std::string& name, size_t seen) {
        if (pool.submit(address, Clock::time_point::max(), job(name)) != Queued::Yes) return false;
        waitFor(seen);
        return true;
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
    void release(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        freed.insert(name);
        changed.notify_all();
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }

private:
    static const char* suffix(Call call) {
        switch (call) {
            case Call::Run: return "";
            case Call::Expired: return " expired";
            case Call::GaveWay: return " gave way";
            case Call::Stopped: return " stopped";
            case Call::Withdrawn:
                return " withdrawn";
        }
        return "?";
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> order;
    bool released = false;
    std::set<std::string> freed;
};

const Clock::time_point later = Clock::now() + std::chrono::hours(1);
const size_t ANY = FairPool::UNBOUNDED;
// A clock that never moves: every job uses no time, so turns alone decide.
Clock::time_point frozen() { return Clock::time_point(); }
// A clock that moves only as the jobs move `ms` on.
std::function<Clock::time_point()> movedBy(const std::atomic<int64_t>& ms) {
    return [&ms] { return Clock::time_point(std::chrono::milliseconds(ms.load())); };
}

// Jobs submitted in order, each with what its submit answers, and why.
struct Submit {
    const char* address;
    const char* name;
    Queued expected;
    const char* why;
};
void expectSubmits(FairPool& pool, Recorder& r, const std::vector<Submit>& submits) {
    for (const Submit& s : submits)
        EXPECT_EQ(pool.submit(s.address, later, r.job(s.name)), s.expected) << s.name << ": " << s.why;
}

TEST(FairPool, AddressesTakeTurnsWithinTheirBoundsAndLateJobsExpire) {
    Recorder r;
    {
        FairPool pool(1, 3, 7, ANY, frozen);
        ASSERT_EQ(pool.submit("hold", later, r.job("hold")), Queued::Yes);
        r.waitFor(1);  // the one thread is held from here on
        for (const char* name : {"a1", "a2", "a3"})
            EXPECT_EQ(pool.submit("a", later, r.job(name)), Queued::Yes);
        EXPECT_EQ(pool.submit("a", later, r.job("a4")), Queued::AddressFull);
        EXPECT_EQ(pool.submit("b", later, r.job("b1")), Queued::Yes);
        EXPECT_EQ(pool.submit("c", Clock::now(), r.job("c1")), Queued::Yes);
        // Expired behind a job of its own address that is not.
        EXPECT_EQ(pool.submit("b", Clock::now(), r.job("bx")), Queued::Yes);
        EXPECT_EQ(pool.submit("b", later, r.job("b2")), Queued::Yes);
        r.release();
    }  // the pool finishes its queue before it ends
    // The expired first, in the order of their deadlines.
    const std::vector<std::string> expected = {"hold", "c1 expired", "bx expired", "a1", "b1", "a2", "b2", "a3"};
    EXPECT_EQ(r.seen(), expected);
}

// A job still waiting is withdrawn by its number: told so at once, on the
// withdrawing thread, and never run; a job running, or one of another
// address, is not.
TEST(FairPool, AWaitingJobIsWithdrawnAndNeverRuns) {
    Recorder r;
    {
        FairPool pool(1, 3, 7, ANY, frozen);
        uint64_t running = 0, a1 = 0, a2 = 0;
        ASSERT_EQ(pool.submit("a", later, r.job("hold"), &running), Queued::Yes);
        r.waitFor(1);
        ASSERT_EQ(pool.submit("a", later, r.job("a1"), &a1), Queued::Yes);
        ASSERT_EQ(pool.submit("a", later, r.job("a2"), &a2), Queued::Yes);
        EXPECT_FALSE(pool.withdraw("a", running)) << "it runs";
        EXPECT_FALSE(pool.withdraw("b", a1)) << "not b's";
        EXPECT_TRUE(pool.withdraw("a", a1));
        EXPECT_EQ(r.seen(), (std::vector<std::string>{"hold", "a1 withdrawn"}));
        EXPECT_FALSE(pool.withdraw("a", a1)) << "once";
        EXPECT_EQ(pool.load().queued, 1u);
        r.release();
        r.waitFor(3);
        EXPECT_FALSE(pool.withdraw("a", a2)) << "it ran";
    }
    EXPECT_EQ(r.seen(), (std::vector<std::string>{"hold", "a1 withdrawn", "a2"}));
}

// A full queue is shared between the addresses that want a place in it
// (those with jobs waiting, and the newcomer): each has the queue over their
// number. A newcomer within its share takes the place of the newest waiting
// job of the address past its share that waits with the most: its oldest has
// waited longest (a player's upload queued first of its address, say). A
// newcomer that would pass its own share is refused. The share is of the
// queue's places: a job running holds a thread, not a place, and never gives
// way, so an address running two jobs and waiting with one may hold the most
// of the pool, one more than the next, and still be within its share.
// Each case holds every thread, submits, then lets one thread go: it runs
// what is left in turn, alone.
TEST(FairPool, AFullQueueGivesTheNewestPlaceOfAnAddressPastItsShare) {
    const struct {
        const char* what;
        int threads;
        size_t total;
        std::vector<std::pair<const char*, const char*>> holds;  // address, job
        std::vector<Submit> submits;
        std::vector<std::string> expected;
    } cases[] = {
        {"newest first",
         1,
         4,
         {{"b", "hold-b0"}},
         {
             {"a", "a1", Queued::Yes, ""},
             {"a", "a2", Queued::Yes, ""},
             {"a", "a3", Queued::Yes, ""},
             {"b", "b1", Queued::Yes, "full: a waits with 3, b with 1"},
             {"c", "c1", Queued::Yes, "a share of 4 / 3 is 1: a gives way with its newest"},
             {"c", "c2", Queued::PoolFull, "c would pass its share"},
             {"b", "b2", Queued::PoolFull, "so would b"},
             {"d", "d1", Queued::Yes, "a share of 4 / 4 is 1: a, waiting with 2, gives way again"},
             {"d", "d2", Queued::PoolFull, "every address waits with its share"},
         },
         {"hold-b0", "a3 gave way", "a2 gave way", "a1", "b1", "c1", "d1"}},
        {"running jobs hold no place",
         2,
         3,
         {{"a", "hold-a1"}, {"a", "hold-a2"}},
         {
             {"a", "a3", Queued::Yes, ""},
             {"b", "b1", Queued::Yes, ""},
             {"b", "b2", Queued::Yes, "full: a waits with 1 (and runs 2), b with 2"},
             {"c", "c1", Queued::Yes, "a share of 3 / 3 is 1: b, past it, gives way, not a"},
             {"c", "c2", Queued::PoolFull, "each waits with its share"},
         },
         {"hold-a1", "hold-a2", "b2 gave way", "b1", "c1", "a3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        {
            FairPool pool(c.threads, 8, c.total, ANY, frozen);
            for (size_t i = 0; i < c.holds.size(); ++i)
                ASSERT_TRUE(r.holdThread(pool, c.holds[i].first, c.holds[i].second, i + 1));
            expectSubmits(pool, r, c.submits);
            r.release(c.holds.front().second);
            r.waitFor(c.expected.size());
            r.release();
        }
        EXPECT_EQ(r.seen(), c.expected);
    }
}

// An address at its running bound waits for its own job to end, while a
// free thread takes another address's job behind it.
TEST(FairPool, AnAddressRunsNoMoreThanItsBoundWhileOthersWait) {
    Recorder r;
    {
        FairPool pool(2, 8, 8, 1, frozen);
        ASSERT_EQ(pool.submit("a", later, r.job("hold-a1")), Queued::Yes);
        r.waitFor(1);
        ASSERT_EQ(pool.submit("a", later, r.job("hold-a2")), Queued::Yes);
        ASSERT_EQ(pool.submit("b", later, r.job("b1")), Queued::Yes);
        r.waitFor(2);
        EXPECT_EQ(r.seen()[1], "b1") << "the second thread took a's second job";
        r.release();
    }
    const std::vector<std::string> expected = {"hold-a1", "b1", "hold-a2"};
    EXPECT_EQ(r.seen(), expected);
}

// A thread that comes free takes a job of an address running none before
// one of an address already running a job, whatever their turns.
TEST(FairPool, AFreeThreadGoesToAnAddressRunningFewest) {
    Recorder r;
    {
        FairPool pool(2, 8, 8, ANY, frozen);
        ASSERT_TRUE(r.holdThread(pool, "a", "hold-a1", 1));
        ASSERT_TRUE(r.holdThread(pool, "b", "hold-b1", 2));
        ASSERT_EQ(pool.submit("a", later, r.job("a2")), Queued::Yes);
        ASSERT_EQ(pool.submit("c", later, r.job("c1")), Queued::Yes);
        r.release("hold-b1");
        r.waitFor(3);
        EXPECT_EQ(r.seen()[2], "c1") << "a, running one job already, went first";
        r.release();
    }
    const std::vector<std::string> expected = {"hold-a1", "hold-b1", "c1", "a2"};
    EXPECT_EQ(r.seen(), expected);
}

// Among addresses running as many jobs, the one that has lately used the
// least of the threads' time goes first, whatever the turns: an address
// whose requests are costly waits behind one whose requests are cheap. What
// an address used halves every 30 s, so it is not held against it for long.
TEST(FairPool, AnAddressThatUsedLessOfTheThreadsTimeGoesFirst) {
    std::atomic<int64_t> seconds{0};
    const auto clock = [&] { return Clock::time_point(std::chrono::seconds(seconds.load())); };
    Recorder r;
    {
        FairPool pool(1, 8, 8, ANY, clock);
        // Costly: the clock moves on 2 s while its job runs.
        ASSERT_EQ(pool.submit("costly", later, [&](Call) { seconds += 2; }), Queued::Yes);
        ASSERT_EQ(pool.submit("hold", later, r.job("hold")), Queued::Yes);
        r.waitFor(1);  // the one thread is held from here on
        for (const char* name : {"costly1", "costly2"})
            ASSERT_EQ(pool.submit("costly", later, r.job(name)), Queued::Yes);
        ASSERT_EQ(pool.submit("cheap", later, r.job("cheap1")), Queued::Yes);
        r.release("hold");
        r.waitFor(4);
        // Once it runs, the jobs before it have ended and been counted.
        ASSERT_EQ(pool.submit("hold", later, r.job("hold2")), Queued::Yes);
        r.waitFor(5);
        // Eight half-lives on, what it used counts for nothing: turns decide.
        seconds += 240;
        ASSERT_EQ(pool.submit("costly", later, r.job("costly3")), Queued::Yes);
        ASSERT_EQ(pool.submit("cheap", later, r.job("cheap2")), Queued::Yes);
        r.release("hold2");
    }
    const std::vector<std::string> expected = {"hold", "cheap1", "costly1", "costly2", "hold2", "costly3", "cheap2"};
    EXPECT_EQ(r.seen(), expected);
}

// The last free thread kept for the addresses that have used little waits
// for one of them: a costly address's job waits although a thread is free,
// and a cheap address's takes it at once. (A job already past its deadline
// shows when the free thread has looked at the queue: it expires in the
// same look that would have taken the costly job.)
TEST(FairPool, TheKeptThreadWaitsForAnAddressThatUsedLittle) {
    std::atomic<int64_t> seconds{0};
    const auto clock = [&] { return Clock::time_point(std::chrono::seconds(seconds.load())); };
    Recorder r;
    {
        FairPool pool(2, 8, 8, ANY, clock, 1);
        // Costly from its first job on: the clock moves on 2 s while it runs.
        ASSERT_EQ(pool.submit("costly", later, [&](Call) { seconds += 2; }), Queued::Yes);
        ASSERT_EQ(pool.submit("costly", later, r.job("hold")), Queued::Yes);
        r.waitFor(1);
        // Both threads are busy until the first job has ended and been
        // counted; from then on one is held and the other kept.
        ASSERT_EQ(pool.submit("costly", later, r.job("costly2")), Queued::Yes);
        ASSERT_EQ(pool.submit("probe", Clock::now() - std::chrono::seconds(1), r.job("probe")), Queued::Yes);
        r.waitFor(2);
        ASSERT_EQ(pool.submit("cheap", later, r.job("holdCheap")), Queued::Yes);
        r.waitFor(3);
        r.release();
    }
    const std::vector<std::string> expected = {"hold", "probe expired", "holdCheap", "costly2"};
    EXPECT_EQ(r.seen(), expected);
}

// Weighed by fair shares (the verification's lane), an address that used
// more than its share while others waited goes behind them only until they
// have had as much: one thread, the clock moving only while the jobs named
// run. Its 3 s ran while one other address had a job queued: 1.5 s over its
// share. A stream of addresses never seen before, each job 1 s and queuing
// the next address's (which comes owing nothing, and is owed a third of a
// second by the time it is looked at: the 1 s over the three addresses with
// jobs), pays a third of a second of that back with each job; once it is
// owed more than the newest of them, it goes: the stream never keeps it
// waiting for good, as once (what it used halving every 30 s) it did until
// the stream ended.
TEST(FairPool, FreshAddressesHoldBackAnAddressPastItsShareOnlyUntilPaid) {
    std::atomic<int64_t> ms{0};
    const auto clock = movedBy(ms);
    Recorder r;
    {
        FairPool pool(1, 8, ANY, 1, clock, 0, FairPool::Precedence::FairShare);
        ASSERT_TRUE(r.holdThread(pool, "hold", "hold", 1));
        const auto recorded = r.job("p1");
        ASSERT_EQ(pool.submit("p", later, [&, recorded](Call c) { recorded(c), ms += 3000; }), Queued::Yes);
        ASSERT_EQ(pool.submit("p", later, r.job("p2")), Queued::Yes);
        std::function<void(int)> fresh = [&](int n) {
            const std::string name = "f" + std::to_string(n);
            const auto job = r.job(name);
            ASSERT_EQ(pool.submit(name, later,
                                  [&, job, n](Call c) {
                                      job(c);
                                      if (n < 8) fresh(n + 1);
                                      ms += 1000;
                                  }),
                      Queued::Yes);
        };
        fresh(1);
        r.release("hold");
        r.waitFor(11);
    }
    const std::vector<std::string> expected = {"hold", "p1", "f1", "f2", "f3", "f4", "f5", "f6", "p2", "f7", "f8"};
    EXPECT_EQ(r.seen(), expected);
}

// Weighed by fair shares, what an address owes leaves with it: a job of 9 s
// ran while two other addresses waited (their 3 s each owed them, its 6 s
// beyond its part gone with it once it had no more jobs). An address that
// comes then (a player's upload, or a host's from a fresh address) comes
// level with the one owed the most of those waiting, not with the share's
// own level: it waits for one turn of each address owed as much and queued
// before it, not until they have been paid what the one that left owed
// (levelled with the share, it waited for three turns of each: every upload
// of a few dozen copiers left owing its last turns, so the threads' turns
// ran ever further ahead of a newcomer, and a player's short upload waited
// seconds for a thread).
TEST(FairPool, ANewcomerComesLevelWithTheMostOwedNotBehindWhatALeaverOwed) {
    std::atomic<int64_t> ms{0};
    const auto clock = movedBy(ms);
    Recorder r;
    {
        FairPool pool(1, 8, ANY, 1, clock, 0, FairPool::Precedence::FairShare);
        ASSERT_TRUE(r.holdThread(pool, "leaver", "hold", 1));
        const auto costly = [&](const std::string& name, int64_t took, std::function<void()> then) {
            const auto job = r.job(name);
            return [&, job, took, then](Call c) {
                job(c);
                if (then) then();
                ms += took;
            };
        };
        for (int i = 1; i <= 5; ++i)
            for (const char* a : {"a", "b"}) {
                const std::string name = a + std::to_string(i);
                std::function<void()> then;
                if (name == "a1") then = [&] { ASSERT_EQ(pool.submit("n", later, r.job("n")), Queued::Yes); };
                ASSERT_EQ(pool.submit(a, later, costly(name, 1000, then)), Queued::Yes);
            }
        // The held job's 9 s, counted as it ends.
        ms += 9000;
        r.release("hold");
        r.waitFor(12);
    }
    const std::vector<std::string> seen = r.seen();
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4),
              std::vector<std::string>({"hold", "a1", "b1", "n"}));
}

// Weighed by fair shares and measured by what the jobs spent (their thread's
// processor time), a job that waited 3 s on the clock (a lock another
// address's write held, or a processor) while spending 10 ms of its own is
// charged the 10 ms: its address, owed its share of those 3 s, goes again
// after one turn of the other address (charged the 3 s, it owed 1.5 s and
// waited for three of them). The other's jobs spend what they take.
TEST(FairPool, WhatAJobSpentIsChargedNotWhatItWaited) {
    std::atomic<int64_t> ms{0}, cpuMs{0};
    const auto clock = movedBy(ms);
    const auto spent = [&] { return Clock::duration(std::chrono::milliseconds(cpuMs.load())); };
    Recorder r;
    {
        FairPool pool(1, 8, ANY, 1, clock, 0, FairPool::Precedence::FairShare, spent);
        ASSERT_TRUE(r.holdThread(pool, "hold", "hold", 1));
        const auto taking = [&](const std::string& name, int64_t waited, int64_t spends) {
            const auto job = r.job(name);
            return [&, job, waited, spends](Call c) {
                job(c);
                ms += waited + spends;
                cpuMs += spends;
            };
        };
        ASSERT_EQ(pool.submit("p", later, taking("p1", 3000, 10)), Queued::Yes);
        ASSERT_EQ(pool.submit("p", later, taking("p2", 0, 10)), Queued::Yes);
        for (const char* name : {"q1", "q2", "q3", "q4"})
            ASSERT_EQ(pool.submit("q", later, taking(name, 0, 1000)), Queued::Yes);
        r.release("hold");
        r.waitFor(7);
    }
    const std::vector<std::string> expected = {"hold", "p1", "q1", "p2", "q2", "q3", "q4"};
    EXPECT_EQ(r.seen(), expected);
}

// A job charged what it spent is owed no more than it is charged: the time
// it held its thread without spending (waiting on a lock, for a processor)
// was owed to no address, its own included, so it does not come before an
// address that waited meanwhile.
TEST(FairPool, TimeAJobHeldItsThreadWithoutSpendingIsOwedToNoOne) {
    std::atomic<int64_t> ms{0}, cpuMs{0};
    const auto clock = movedBy(ms);
    const auto spent = [&] { return Clock::duration(std::chrono::milliseconds(cpuMs.load())); };
    Recorder r;
    {
        FairPool pool(1, 8, ANY, 1, clock, 0, FairPool::Precedence::FairShare, spent);
        ASSERT_TRUE(r.holdThread(pool, "a", "hold-a", 1));
        ms += 3000;  // held on the clock, spending nothing
        ASSERT_EQ(pool.submit("b", later, r.job("b1")), Queued::Yes);
        ASSERT_EQ(pool.submit("a", later, r.job("a2")), Queued::Yes);
        r.release("hold-a");
        r.waitFor(3);
    }
    const std::vector<std::string> expected = {"hold-a", "b1", "a2"};
    EXPECT_EQ(r.seen(), expected);
}

// What the pool remembers of addresses is bounded: past 4,096 it forgets
// the quiet addresses that used least first, so thousands of new addresses
// cannot wash out what a costly one used.
TEST(FairPool, ManyNewAddressesLeaveTheCostliestRemembered) {
    std::atomic<int64_t> seconds{0};
    const auto clock = [&] { return Clock::time_point(std::chrono::seconds(seconds.load())); };
    Recorder r;
    {
        FairPool pool(1, 8, ANY, ANY, clock);
        ASSERT_EQ(pool.submit("costly", later, [&](Call) { seconds += 2; }), Queued::Yes);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(pool.submit("new" + std::to_string(i), later, [](Call) {}), Queued::Yes);
        ASSERT_EQ(pool.submit("hold", later, r.job("hold")), Queued::Yes);
        r.waitFor(1);  // every job before it has run and been counted
        ASSERT_EQ(pool.submit("costly", later, r.job("costly1")), Queued::Yes);
        ASSERT_EQ(pool.submit("cheap", later, r.job("cheap1")), Queued::Yes);
        r.release("hold");
    }
    const std::vector<std::string> expected = {"hold", "cheap1", "costly1"};
    EXPECT_EQ(r.seen(), expected);
}

// A stop answers every job waiting before it returns, without running it,
// while the jobs running go on; after it, a job is taken only when a thread
// is free for it (a request whose body completes during the stop's grace),
// and refused rather than queued.
TEST(FairPool, AStopTellsTheWaitingJobsAtOnceAndTakesOnlyWhatCanRun) {
    Recorder r;
    {
        FairPool pool(2, 8, 8, 1, frozen);
        ASSERT_EQ(pool.submit("a", later, r.job("hold-a1")), Queued::Yes);
        r.waitFor(1);
        ASSERT_EQ(pool.submit("a", later, r.job("a2")), Queued::Yes);
        ASSERT_EQ(pool.submit("a", later, r.job("a3")), Queued::Yes);
        pool.stop();
        const std::vector<std::string> stopped = {"hold-a1", "a2 stopped", "a3 stopped"};
        EXPECT_EQ(r.seen(), stopped) << "answered before stop() returned, the held job still running";
        EXPECT_EQ(pool.submit("a", later, r.job("a4")), Queued::Stopped) << "a runs all it may";
        ASSERT_EQ(pool.submit("b", later, r.job("hold-b1")), Queued::Yes) << "a thread is free for b";
        r.waitFor(4);
        EXPECT_EQ(pool.submit("c", later, r.job("c1")), Queued::Stopped) << "no thread is free";
        r.release();
    }
    const std::vector<std::string> expected = {"hold-a1", "a2 stopped", "a3 stopped", "hold-b1"};
    EXPECT_EQ(r.seen(), expected);
}

}  // namespace
