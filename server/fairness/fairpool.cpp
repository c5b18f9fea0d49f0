#include "fairpool.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "turnchoice.h"

namespace {

// Less than a quantum counts as none: players, whose requests take a few
// milliseconds now and then, simply take turns (ordered by what each used,
// the busier of them waited seconds behind the others while the lane was
// never empty), while a host asking again and again for the costliest work
// uses a quantum within seconds and waits behind them. What an address used
// lately halves every half-life, and an address gone quiet is forgotten once
// the table would grow past its bound.
constexpr double QUANTUM_SECONDS = 1;
constexpr double HALF_LIFE_SECONDS = 30;
constexpr size_t USES_KEPT = 4096;

}  // namespace

FairPool::FairPool(int n, size_t p, size_t t, size_t r, std::function<Clock::time_point()> clock, size_t kept,
                   Precedence weighed, std::function<Clock::duration()> spentBy)
    : perAddress(p < 1 ? 1 : p),
      total(t < 1 ? 1 : t),
      runningPerAddress(r < 1 ? 1 : r),
      threadCount(static_cast<size_t>(n < 1 ? 1 : n)),
      // Never every thread: the costly still get one.
      keptForLight(std::min(kept, threadCount - 1)),
      precedence(weighed),
      now(std::move(clock)),
      spent(std::move(spentBy)),
      shared(total != UNBOUNDED) {
    // The threads read threadCount, never the vector that is still growing.
    for (size_t i = 0; i < threadCount; ++i) threads.emplace_back([this] { work(); });
}

FairPool::~FairPool() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
}

FairPool::Entry FairPool::unqueue(std::map<std::string, Queue>::iterator queue, std::deque<Entry>::iterator at) {
    Entry e = std::move(*at);
    queue->second.jobs.erase(at);
    --queued;
    if (shared) places.remove(queue->first, 1);
    if (e.deadline != Clock::time_point::max()) deadlines.erase({e.deadline, e.number});
    // An address is in the turns exactly while it has jobs queued.
    if (queue->second.jobs.empty()) {
        turns.erase(queue->second.turn);
        queues.erase(queue);
    }
    return e;
}

bool FairPool::takePlaceFor(const std::string& address, Entry& victim) {
    // Every waiting job may give way: the largest past its share does.
    std::string over;
    if (!places.overShare(address, 1, total, [&](const std::string& a) {
            over = a;
            return true;
        }))
        return false;
    const auto q = queues.find(over);
    victim = unqueue(q, FairShares::firstToGiveWay(q->second.jobs, FairShares::First::Newest,
                                                   [](const Entry&) { return true; }));
    return true;
}

FairPool::Queued FairPool::submit(const std::string& address, Clock::time_point deadline, Job job,
                                  uint64_t* numbered) {
    Entry victim;
    {
        std::lock_guard<std::mutex> guard(lock);
        shareOut();
        // Stopping, nothing waits for a thread: it would hold up the stop.
        if (stopped) {
            const auto r = running.find(address);
            if (queued > 0 || runningTotal >= threadCount ||
                (r != running.end() && r->second >= runningPerAddress))
                return Queued::Stopped;
        }
        const auto mine = queues.find(address);
        if (mine != queues.end() && mine->second.jobs.size() >= perAddress) return Queued::AddressFull;
        if (queued >= total && !takePlaceFor(address, victim)) return Queued::PoolFull;
        comes(address);
        const auto [q, fresh] = queues.try_emplace(address);
        if (fresh) q->second.turn = turns.insert(turns.end(), address);
        const uint64_t number = ++submitted;
        if (numbered) *numbered = number;
        q->second.jobs.push_back({deadline, number, std::move(job)});
        if (deadline != Clock::time_point::max()) deadlines.emplace(std::make_pair(deadline, number), address);
        ++queued;
        if (shared) places.add(address, 1);
    }
    changed.notify_one();
    if (victim.job) victim.job(Call::GaveWay);
    return Queued::Yes;
}

bool FairPool::withdraw(const std::string& address, uint64_t number) {
    Entry withdrawn;
    {
        std::lock_guard<std::mutex> guard(lock);
        shareOut();
        const auto q = queues.find(address);
        if (q == queues.end()) return false;
        // An address's queue is short: bounded by what it may hold.
        const auto at = std::find_if(q->second.jobs.begin(), q->second.jobs.end(),
                                     [&](const Entry& e) { return e.number == number; });
        if (at == q->second.jobs.end()) return false;
        withdrawn = unqueue(q, at);
    }
    withdrawn.job(Call::Withdrawn);
    return true;
}

void FairPool::stop() {
    std::vector<Entry> waiting;
    {
        std::lock_guard<std::mutex> guard(lock);
        shareOut();
        stopped = true;
        for (auto& [address, q] : queues)
            for (Entry& e : q.jobs) waiting.push_back(std::move(e));
        queues.clear();
        turns.clear();
        deadlines.clear();
        queued = 0;
        places.clear();
    }
    changed.notify_all();
    for (Entry& e : waiting) e.job(Call::Stopped);
}

FairPool::Load FairPool::load() {
    std::lock_guard<std::mutex> guard(lock);
    Load l;
    l.queued = queued;
    l.running = runningTotal;
    return l;
}

void FairPool::takeExpired(std::vector<Entry>& expired) {
    if (deadlines.empty()) return;
    const Clock::time_point now = Clock::now();
    while (!deadlines.empty() && deadlines.begin()->first.first <= now) {
        const auto [key, address] = *deadlines.begin();
        const auto q = queues.find(address);
        // The earliest is the address's oldest but for a job whose wait was
        // shorter (a lane's jobs all wait alike): found at once.
        auto at = q->second.jobs.begin();
        while (at->number != key.second) ++at;
        expired.push_back(unqueue(q, at));
    }
}

double FairPool::Use::secondsAt(Clock::time_point when) const {
    const double age = std::chrono::duration<double>(when - at).count();
    return seconds * std::exp2(-std::max(0.0, age) / HALF_LIFE_SECONDS);
}

long long FairPool::usedQuanta(const std::string& address, Clock::time_point at) const {
    const auto u = used.find(address);
    if (u == used.end()) return 0;
    const double seconds =
        precedence == Precedence::FairShare ? u->second.seconds - owedEach : u->second.secondsAt(at);
    return seconds <= 0 ? 0 : static_cast<long long>(seconds / QUANTUM_SECONDS);
}

FairPool::Use& FairPool::useOf(const std::string& address, Clock::time_point at) {
    if (used.size() >= USES_KEPT && !used.count(address)) {
        // Forgets the addresses with nothing queued or running, the least
        // used first, down to half the bound.
        std::vector<std::pair<long long, std::string>> quiet;
        for (const auto& [a, u] : used)
            if (!queues.count(a) && !running.count(a)) quiet.emplace_back(usedQuanta(a, at), a);
        std::sort(quiet.begin(), quiet.end());
        for (size_t i = 0; i < quiet.size() && used.size() > USES_KEPT / 2; ++i) used.erase(quiet[i].second);
    }
    return used[address];
}

void FairPool::shareSpent(Clock::duration took) {
    if (precedence != Precedence::FairShare || !spent) return;
    // The job's address still counts among those with jobs: its share of
    // what it spent is its own.
    const size_t withJobs = addressesWithJobs();
    if (withJobs > 0) owedEach += std::chrono::duration<double>(took).count() / static_cast<double>(withJobs);
}

void FairPool::addUse(const std::string& address, Clock::duration d, Clock::time_point at) {
    Use& u = useOf(address, at);
    const double seconds = std::chrono::duration<double>(d).count();
    if (precedence == Precedence::FairShare) {
        u.seconds += seconds;
        return;
    }
    u.seconds = u.secondsAt(at) + seconds;
    u.at = at;
}

void FairPool::comes(const std::string& address) {
    if (precedence != Precedence::FairShare || queues.count(address) || running.count(address)) return;
    // Nothing it was owed while it had no jobs is kept: it starts level
    // with the one owed the most of those waiting (or with the share, when
    // that one is owed nothing), or behind them by what it owes. Not with
    // the share alone: what an address owes leaves with it (a copier's
    // upload from a fresh address ends owing its last turns), so those
    // waiting are owed ever more than the share says, and a newcomer level
    // with the share would wait for them all to be paid that. From here
    // on, what it is owed while it waits puts it before those that came
    // after it.
    double level = owedEach;
    for (const auto& q : queues) {
        const auto waiting = used.find(q.first);
        if (waiting != used.end()) level = std::min(level, waiting->second.seconds);
    }
    Use& u = useOf(address, owedAt);
    u.seconds = std::max(u.seconds, level);
}

long long FairPool::owedMs(const std::string& address) const {
    if (precedence != Precedence::FairShare) return 0;
    const auto u = used.find(address);
    return u == used.end() ? 0 : std::llround((u->second.seconds - owedEach) * 1000);
}

size_t FairPool::addressesWithJobs() const {
    // Those queued, and those only running.
    size_t withJobs = queues.size();
    for (const auto& r : running) withJobs += queues.count(r.first) ? 0 : 1;
    return withJobs;
}

void FairPool::shareOut() {
    // Where jobs are charged what they spent (`spent`), the share is given
    // out in the same coin as each job ends (shareSpent): a thread's time on
    // the clock given out while a job's charge is only its processor time
    // would owe its own address, as much as any, the time it held a thread
    // waiting, which it is never charged.
    if (precedence != Precedence::FairShare || spent) return;
    const Clock::time_point at = now();
    const size_t withJobs = addressesWithJobs();
    if (withJobs > 0 && at > owedAt)
        owedEach += std::chrono::duration<double>(at - owedAt).count() * static_cast<double>(runningTotal) /
                    static_cast<double>(withJobs);
    owedAt = std::max(owedAt, at);
}

bool FairPool::take(Entry& next, std::string& address) {
    // The rules are chooseTurn's: an address already holding threads waits
    // while one that holds none has a job queued, one whose jobs are costly
    // waits behind those whose jobs are cheap (a few dozen addresses asking
    // for the most work a request may ask would otherwise take turns with
    // everyone else's), and the kept threads wait for a cheap one.
    const Clock::time_point at = used.empty() ? Clock::time_point() : now();
    TurnRules rules;
    rules.runningPerAddress = runningPerAddress;
    rules.freeThreads = threadCount - runningTotal;
    rules.keptForLight = keptForLight;
    // Owed while waiting, an address may owe less than nothing.
    if (precedence == Precedence::FairShare) rules.leastOwedMs = std::numeric_limits<long long>::min();
    auto turn = turns.begin();
    size_t turnIndex = 0;
    const size_t index = chooseTurn(
        turns.size(),
        [&](size_t i) {
            std::advance(turn, static_cast<std::ptrdiff_t>(i - turnIndex));
            turnIndex = i;
            const auto r = running.find(*turn);
            TurnCandidate c;
            c.running = r == running.end() ? 0 : r->second;
            c.quanta = usedQuanta(*turn, at);
            c.owedMs = owedMs(*turn);
            return c;
        },
        rules);
    if (index == turns.size()) return false;
    address = *std::next(turns.begin(), static_cast<std::ptrdiff_t>(index));
    const auto q = queues.find(address);
    next = unqueue(q, q->second.jobs.begin());
    ++running[address];
    ++runningTotal;
    // This address has had its turn: the others come before its next job.
    const auto left = queues.find(address);
    if (left != queues.end()) turns.splice(turns.end(), turns, left->second.turn);
    return true;
}

void FairPool::work() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        shareOut();
        std::vector<Entry> expired;
        takeExpired(expired);
        Entry next;
        std::string address;
        const bool found = take(next, address);
        if (!found && expired.empty()) {
            if (ending && queued == 0) return;
            // Woken by a new job, or by one ending that lets its address run another.
            changed.wait(guard);
            continue;
        }
        guard.unlock();
        for (Entry& e : expired) e.job(Call::Expired);
        expired.clear();
        const Clock::time_point started = found ? now() : Clock::time_point();
        const Clock::duration spentBefore = found && spent ? spent() : Clock::duration();
        if (found) next.job(Call::Run);
        next.job = nullptr;
        const Clock::time_point ended = found ? now() : Clock::time_point();
        const Clock::duration took = spent ? (found ? spent() - spentBefore : Clock::duration()) : ended - started;
        guard.lock();
        if (!found) continue;
        shareOut();
        shareSpent(took);
        addUse(address, took, ended);
        --runningTotal;
        if (--running[address] == 0) running.erase(address);
        changed.notify_all();
    }
}
