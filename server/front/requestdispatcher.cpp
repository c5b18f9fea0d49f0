#include "requestdispatcher.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "refusals.h"

namespace {

bool isLogin(Operation op) { return op == Operation::CreateProfile || op == Operation::RetrieveProfile; }

// A request answered busy at a stop: a login with the code the client shows
// as "Unable to login." (it may simply try again), any other with 503.
ServiceReply atStop(Operation op) {
    return ServiceReply::refused(isLogin(op) ? Refusal::LoginAtStop : Refusal::RequestAtStop);
}

// An address may take every place of the login lane unless the operator
// bounds it below that.
size_t loginPlacesPerAddress(const PasswordSettings& p) {
    const int all = std::max(1, p.waiting);
    return static_cast<size_t>(p.waitingPerAddress > 0 ? std::min(p.waitingPerAddress, all) : all);
}

}  // namespace

struct RequestDispatcher::Pending {
    std::mutex lock;
    std::condition_variable none;
    size_t count = 0;
};

RequestDispatcher::RequestDispatcher(int workerThreads, const PasswordSettings& p, VerifyPool& verification)
    : loginWaitMilliseconds(std::max(0, p.waitMilliseconds)),
      uploads(verification),
      pendingUploads(std::make_shared<Pending>()),
      // The workers' queue, as the uploads', is bounded by the connections
      // (and the uploads' bodies) the front lets in.
      workers(workerThreads, FairPool::UNBOUNDED, FairPool::UNBOUNDED),
      logins(p.atOnce, loginPlacesPerAddress(p), static_cast<size_t>(std::max(1, p.waiting))) {}

RequestDispatcher::~RequestDispatcher() {
    std::unique_lock<std::mutex> guard(pendingUploads->lock);
    pendingUploads->none.wait(guard, [&] { return pendingUploads->count == 0; });
}

FairPool::Queued RequestDispatcher::submit(Operation op, const std::string& address,
                                           FairPool::Clock::time_point deadline, FairPool::Job job,
                                           uint64_t* number) {
    if (isLogin(op)) return logins.submit(address, deadline, std::move(job), number);
    if (op != Operation::SubmitReplays) return workers.submit(address, deadline, std::move(job), number);
    const std::shared_ptr<Pending> pending = pendingUploads;
    {
        std::lock_guard<std::mutex> guard(pending->lock);
        ++pending->count;
    }
    const auto done = [pending] {
        std::lock_guard<std::mutex> guard(pending->lock);
        if (--pending->count == 0) pending->none.notify_all();
    };
    const FairPool::Queued q = uploads.submit(
        address,
        [job = std::move(job), done](FairPool::Call call) mutable {
            job(call);
            // What the job holds (a connection's session, with its socket and
            // timers on the front's event loop) goes before the dispatcher may:
            // the pool outlives the front, and a session dropped by its thread
            // after the front would outlive its event loop.
            job = nullptr;
            done();
        },
        number);
    if (q != FairPool::Queued::Yes) done();  // never called
    return q;
}

uint64_t RequestDispatcher::dispatch(Operation op, const std::string& address, Work work, Answer answer,
                                     Started started) {
    const FairPool::Clock::time_point deadline =
        isLogin(op) ? FairPool::Clock::now() + std::chrono::milliseconds(loginWaitMilliseconds)
                    : FairPool::Clock::time_point::max();
    uint64_t ticket = 0;
    queue(op, address, deadline, std::make_shared<Work>(std::move(work)), std::move(answer),
          std::move(started), &ticket);
    return ticket;
}

bool RequestDispatcher::withdraw(Operation op, const std::string& address, uint64_t ticket) {
    if (ticket == 0) return false;
    if (isLogin(op)) return logins.withdraw(address, ticket);
    if (op != Operation::SubmitReplays) return workers.withdraw(address, ticket);
    return uploads.withdraw(address, ticket);
}

void RequestDispatcher::queue(Operation op, const std::string& address, FairPool::Clock::time_point deadline,
                              std::shared_ptr<Work> work, Answer answer, Started started, uint64_t* number) {
    const int waited = loginWaitMilliseconds;
    auto job = [this, op, address, work, answer, started, waited](FairPool::Call call) {
        switch (call) {
            case FairPool::Call::Run: {
                if (started) started();
                ServiceReply reply;
                if ((*work)(reply)) return answer(std::move(reply));
                // The rest is a new turn, with no deadline: it has started.
                return queue(op, address, FairPool::Clock::time_point::max(), work, answer, nullptr);
            }
            // Only a login has a deadline, and only the logins' lane gives
            // way (the others are unbounded).
            case FairPool::Call::Expired:
                return answer(ServiceReply::refused(Refusal::LoginWaitedTooLong, waited));
            case FairPool::Call::GaveWay:
                return answer(ServiceReply::refused(Refusal::LoginGaveWay));
            case FairPool::Call::Stopped:
                return answer(atStop(op));
            case FairPool::Call::Withdrawn:
                // Whoever withdrew it answers the request itself.
                return;
        }
    };
    // Only the logins' lane refuses a place: the workers' and the uploads'
    // take every request the front lets in.
    switch (submit(op, address, deadline, std::move(job), number)) {
        case FairPool::Queued::Yes:
            return;
        case FairPool::Queued::AddressFull:
            return answer(ServiceReply::refused(Refusal::LoginsWaitingFromAddress));
        case FairPool::Queued::PoolFull:
            // Refused a place only when its address would pass its share.
            return answer(ServiceReply::refused(Refusal::LoginsWaiting));
        case FairPool::Queued::Stopped:
            return answer(atStop(op));
    }
}

void RequestDispatcher::stop() {
    logins.stop();
    uploads.stop();
    workers.stop();
}
