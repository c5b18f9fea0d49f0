/*
 * Threads share one locked set of per-address queues and a list giving the addresses' turns.
 * submit appends a job and wakes a thread; take, called with the lock held, sorts out the expired
 * jobs and picks one from the address in front. work then calls them with the lock released,
 * passing false for expired and true for run.
 */
#include "fairpool.h"

FairPool::FairPool(int n, size_t p, size_t t) : perAddress(p < 1 ? 1 : p), total(t < 1 ? 1 : t) {
    for (int i = 0; i < (n < 1 ? 1 : n); ++i) threads.emplace_back([this] { work(); });
}

FairPool::~FairPool() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
}

FairPool::Queued FairPool::submit(const std::string& address, Clock::time_point deadline, Job job) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (queued >= total) return Queued::PoolFull;
        std::deque<Entry>& mine = queues[address];
        // The bound is at least 1, so a refusal here never leaves behind an empty queue that the
        // lookup above created.
        if (mine.size() >= perAddress) return Queued::AddressFull;
        if (mine.empty()) turns.push_back(address);
        mine.push_back({deadline, std::move(job)});
        ++queued;
    }
    changed.notify_one();
    return Queued::Yes;
}

bool FairPool::take(Entry& next, std::vector<Entry>& expired) {
    const Clock::time_point now = Clock::now();
    // Every queue is searched whole, as deadlines need not follow the order of submission.
    for (auto& [address, q] : queues) {
        for (auto e = q.begin(); e != q.end();) {
            if (e->deadline > now) {
                ++e;
                continue;
            }
            expired.push_back(std::move(*e));
            e = q.erase(e);
            --queued;
        }
    }
    // An address is in the turns exactly while it has jobs queued.
    turns.remove_if([&](const std::string& a) {
        auto q = queues.find(a);
        if (q != queues.end() && !q->second.empty()) return false;
        if (q != queues.end()) queues.erase(q);
        return true;
    });
    if (turns.empty()) return false;
    // Copied, because popping the turn destroys the string.
    const std::string address = turns.front();
    turns.pop_front();
    std::deque<Entry>& q = queues[address];
    next = std::move(q.front());
    q.pop_front();
    --queued;
    // This address has had its turn: the others come before its next job.
    if (q.empty())
        queues.erase(address);
    else
        turns.push_back(address);
    return true;
}

void FairPool::work() {
    for (;;) {
        Entry next;
        std::vector<Entry> expired;
        bool found = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return ending || queued > 0; });
            // Only ending gets a thread here with nothing queued, so jobs left at destruction are
            // still called first.
            if (queued == 0) return;
            found = take(next, expired);
        }
        for (Entry& e : expired) e.job(false);
        if (found) next.job(true);
    }
}
