#pragma once
// A fixed number of threads that take jobs in turn from the addresses that
// queued them (round robin, the addresses running fewest first, then those
// that have lately used the least of the threads' time: chooseTurn), so one
// address with many jobs, or with costly ones, waits behind its own, never
// in front of everyone else's. Each address may queue a bounded
// number of jobs and run a bounded number at once, all addresses together
// may queue another bound. When that shared queue is full, who gives way is
// chosen by share, as at the front's totals (FairShares): each address with
// jobs waiting, and the newcomer's, has the queue over their number; a
// newcomer within its share takes the place of the newest waiting job of the
// address past its share that waits with the most (its oldest has waited
// longest), and one past its own share is refused. A job running holds a
// thread, not a place, and never gives way; nor does a job of an address
// within its share: a few dozen busy addresses can neither shut everyone
// else out nor take the place of a player's job. A job still queued at its
// deadline is not run but told so, at the latest when a thread next looks
// for work. A stop tells every job then waiting so at once, instead of
// running it; after it, a job is taken only when a thread is free for it.
// A job still waiting may be withdrawn by whoever queued it.
//
// What "used lately" means is the lane's (Precedence): the request lanes,
// whose jobs take milliseconds, weigh what each address used in a time that
// halves every 30 s (a player never comes near a quantum, a host asking for
// the costliest answers again and again does within seconds). The
// verification's jobs take up to seconds, so a player's own sync of a few
// runs comes to seconds too, while an address never seen before has used
// nothing: there each address is weighed by what it used beyond a fair
// share of the threads, everyone starting from the same share (FairShare).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fairshares.h"

class FairPool {
public:
    using Clock = std::chrono::steady_clock;
    // Why a job is called: to do its work; its deadline passed while it
    // waited; its place went to an address within its share (its own
    // address was past it); the pool was stopped while it waited; or it was
    // withdrawn while it waited.
    enum class Call { Run, Expired, GaveWay, Stopped, Withdrawn };
    // Called exactly once, on a pool thread (GaveWay: on the thread of the
    // submit that took its place; Stopped: on the thread that stops;
    // Withdrawn: on the thread that withdraws it).
    using Job = std::function<void(Call)>;
    // Stopped: the pool was stopped and no thread is free for the job.
    enum class Queued { Yes, AddressFull, PoolFull, Stopped };
    static constexpr size_t UNBOUNDED = std::numeric_limits<size_t>::max();
    // How what each address used lately is weighed, by the turns and by the
    // kept threads.
    enum class Precedence {
        // What it used, halving every 30 s.
        LeastUsedLately,
        // What it used beyond its share: each address with jobs queued or
        // running is owed an equal part of the threads running (as if they
        // were shared at every moment); an address that comes, or comes
        // back, starts level with them, owing nothing and owed nothing, and
        // what it takes beyond its part it owes until the others have had
        // as much; what it is owed while it waits puts it before those that
        // came after it, or that took more. A second owed or more keeps it
        // behind those owing less, and off the kept threads. An address never
        // seen before has no precedence over one that used the threads a
        // moment ago when no one else wanted them.
        FairShare,
    };

    // `now` measures the threads' time each address uses (tests stand in a
    // clock of their own). The last `keptForLight` free threads (fewer than
    // all) take only jobs of addresses that have used less than a quantum
    // lately (by `precedence`).
    // `spent`, when given, measures what a job used instead of `now`: the
    // processor time of the calling thread (a job that waits on a lock
    // others hold, or for a processor, used none of it meanwhile).
    FairPool(int threads, size_t perAddress, size_t total, size_t runningPerAddress = UNBOUNDED,
             std::function<Clock::time_point()> now = Clock::now, size_t keptForLight = 0,
             Precedence precedence = Precedence::LeastUsedLately, std::function<Clock::duration()> spent = nullptr);
    // Runs (or expires) every job queued, then ends the threads.
    ~FairPool();
    FairPool(const FairPool&) = delete;
    FairPool& operator=(const FairPool&) = delete;

    // `number`, when given, is set to the job's number (Yes only): what
    // withdraw() knows it by.
    Queued submit(const std::string& address, Clock::time_point deadline, Job job,
                  uint64_t* number = nullptr);
    // Takes `address`'s job `number` out of the queue and calls it
    // Withdrawn: true; false when it is no longer waiting (running, ended,
    // or told otherwise).
    bool withdraw(const std::string& address, uint64_t number);
    // From any thread, as often as wished: every job waiting is called
    // Stopped before this returns; jobs running go on to their end.
    void stop();

    // Jobs queued and running now: what an operator (or a test) sees of the
    // pool; a free thread looks at the queue in the same hold of the lock in
    // which the job before it is counted as ended.
    struct Load {
        size_t queued = 0;
        size_t running = 0;
    };
    Load load();

private:
    struct Entry {
        Clock::time_point deadline;
        uint64_t number = 0;  // in the order submitted
        Job job;
    };
    // An address's jobs queued, and its place in the turns.
    struct Queue {
        std::deque<Entry> jobs;
        std::list<std::string>::iterator turn;
    };
    void work();
    // Moves the jobs past their deadline to `expired`: in time that grows
    // with those alone, not with the queue.
    void takeExpired(std::vector<Entry>& expired);
    // Takes the job at `at` of `address`'s queue out of it (and out of the
    // deadlines), and the address out of the turns once it has none.
    Entry unqueue(std::map<std::string, Queue>::iterator queue, std::deque<Entry>::iterator at);
    // The next job in turn from the address running fewest (below its
    // running bound), and that address; false when there is none.
    bool take(Entry& next, std::string& address);
    // The newest waiting job of the address past its share of the queue
    // that waits with the most, taken out for `address`'s; false when
    // `address` would pass its own share (or no one is past theirs).
    bool takePlaceFor(const std::string& address, Entry& victim);
    // The threads' time `address` has used lately, in whole quanta: what
    // it used halves every half-life (LeastUsedLately), or what it used
    // beyond its share (FairShare).
    long long usedQuanta(const std::string& address, Clock::time_point now) const;
    void addUse(const std::string& address, Clock::duration used, Clock::time_point now);
    // FairShare: `address` queues a job; when it had none queued or
    // running, it comes level with the others at least.
    void comes(const std::string& address);
    // FairShare: what `address` owes of its share now, in milliseconds (less
    // than none: what it was owed while it waited); 0 otherwise.
    long long owedMs(const std::string& address) const;
    // FairShare: what each address with jobs was owed, moved on to now
    // (called before the addresses with jobs, or the jobs running, change).
    void shareOut();
    // FairShare with `spent`: what a job spent given out as it ends, evenly
    // to the addresses with jobs.
    void shareSpent(Clock::duration took);
    size_t addressesWithJobs() const;

    struct Use {
        // LeastUsedLately: what it used, as of `at`. FairShare: what it used
        // in all, counted from what each address was owed (`owedEach`) when
        // it last came owing nothing.
        double seconds = 0;
        Clock::time_point at;
        // What is left of `seconds` at `when` (LeastUsedLately).
        double secondsAt(Clock::time_point when) const;
    };
    // `address`'s use, the table kept within its bound.
    Use& useOf(const std::string& address, Clock::time_point now);

    const size_t perAddress;
    const size_t total;
    const size_t runningPerAddress;
    const size_t threadCount;
    const size_t keptForLight;
    const Precedence precedence;
    std::mutex lock;
    std::condition_variable changed;
    // Jobs per address, and the addresses with jobs queued in their turn order.
    std::map<std::string, Queue> queues;
    std::list<std::string> turns;
    // The jobs queued that have a deadline, the earliest first, by address.
    std::map<std::pair<Clock::time_point, uint64_t>, std::string> deadlines;
    uint64_t submitted = 0;
    std::map<std::string, size_t> running;
    const std::function<Clock::time_point()> now;
    const std::function<Clock::duration()> spent;
    std::unordered_map<std::string, Use> used;
    // FairShare: the threads' time each address with jobs has been owed, in
    // all, since the pool began (it grows by the threads running over the
    // addresses with jobs), and when that was last moved on.
    double owedEach = 0;
    Clock::time_point owedAt;
    // The jobs waiting, in all; and per address, where the shared queue is
    // bounded: its places, which an address past its share gives up. An
    // unbounded queue never gives way, so it keeps no shares, which would
    // cost every job queued and taken an ordered table's update.
    size_t queued = 0;
    const bool shared;
    FairShares places;
    size_t runningTotal = 0;
    bool ending = false;
    bool stopped = false;
    std::vector<std::thread> threads;
};
