#include "requestdispatcher.h"

#include <algorithm>

#include "protocolcodec.h"

namespace {

bool isLogin(Operation op) { return op == Operation::CreateProfile || op == Operation::RetrieveProfile; }

// A request that found no place: a login is refused with the code the client
// shows as "Unable to login." (it may simply try again); any other request
// is answered 503. The log says why. `paced` when its own address held the
// most of the lane.
ServiceReply busy(Operation op, const std::string& why, bool paced = false) {
    ServiceReply r;
    r.paced = paced;
    if (isLogin(op)) {
        r.body = loginReply(LOGIN_REFUSED);
        r.result = "code 4 (busy: " + why + ")";
    } else {
        r.status = 503;
        r.result = "busy: " + why;
    }
    return r;
}

}  // namespace

RequestDispatcher::RequestDispatcher(int workerThreads, const PasswordSettings& p, int verifyThreads)
    : loginWaitMilliseconds(std::max(0, p.waitMilliseconds)),
      // The workers' and the uploads' queues are bounded by the connections
      // (and the uploads' bodies) the front lets in.
      workers(workerThreads, FairPool::UNBOUNDED, FairPool::UNBOUNDED),
      // A verification runs for seconds; one address keeps at most one
      // thread of them, so the others' uploads get theirs in turn, and the
      // last free thread waits for an address that has used little: a
      // player's upload then waits for no one's long runs.
      uploads(verifyThreads, FairPool::UNBOUNDED, FairPool::UNBOUNDED, 1, FairPool::Clock::now, 1),
      logins(p.atOnce, static_cast<size_t>(std::max(1, p.waitingPerAddress)),
             static_cast<size_t>(std::max(1, p.waiting))) {}

FairPool& RequestDispatcher::laneOf(Operation op) {
    if (isLogin(op)) return logins;
    if (op == Operation::SubmitReplays) return uploads;
    return workers;
}

void RequestDispatcher::dispatch(Operation op, const std::string& address, Work work, Answer answer) {
    const FairPool::Clock::time_point deadline =
        isLogin(op) ? FairPool::Clock::now() + std::chrono::milliseconds(loginWaitMilliseconds)
                    : FairPool::Clock::time_point::max();
    queue(op, address, deadline, std::make_shared<Work>(std::move(work)), std::move(answer));
}

void RequestDispatcher::queue(Operation op, const std::string& address, FairPool::Clock::time_point deadline,
                              std::shared_ptr<Work> work, Answer answer) {
    const bool login = isLogin(op);
    const int waited = loginWaitMilliseconds;
    auto job = [this, op, address, work, answer, waited](FairPool::Call call) {
        switch (call) {
            case FairPool::Call::Run: {
                ServiceReply reply;
                if ((*work)(reply)) return answer(std::move(reply));
                // The rest is a new turn, with no deadline: it has started.
                return queue(op, address, FairPool::Clock::time_point::max(), work, answer);
            }
            case FairPool::Call::Expired:
                return answer(
                    busy(op, "waited " + std::to_string(waited) + " ms for the password hasher"));
            case FairPool::Call::GaveWay:
                return answer(busy(op, "its place went to an address holding less", true));
            case FairPool::Call::Stopped:
                return answer(busy(op, "server stopping"));
        }
    };
    switch (laneOf(op).submit(address, deadline, std::move(job))) {
        case FairPool::Queued::Yes:
            return;
        case FairPool::Queued::AddressFull:
            return answer(busy(op, login ? "too many logins waiting from this address"
                                         : "too many requests waiting from this address",
                               true));
        case FairPool::Queued::PoolFull:
            // Refused a place only when it holds as much as anyone.
            return answer(busy(op, login ? "too many logins waiting" : "too many requests waiting", true));
        case FairPool::Queued::Stopped:
            return answer(busy(op, "server stopping"));
    }
}

void RequestDispatcher::stop() {
    logins.stop();
    uploads.stop();
    workers.stop();
}
