#pragma once
// Where the protocol work of a parsed request runs, so that no request holds
// a thread while it waits: logins on as many threads as passwords may be
// hashed at once, uploads on the verification pool's threads, which verify
// their replays themselves (each address running one at a time, one replay a
// turn, beside the background fill), everything else on the workers.
// Each lane takes its jobs in turn between client addresses (FairPool). A
// login refused a place, still waiting at its deadline, or whose place in a
// full waiting room went to an address within its share (FairShares) is
// answered "busy" the way the client shows it ("Unable to login."). A stop starts nothing that
// waits then: each is answered busy at once. A request whose body arrives
// during the stop's grace runs when a thread is free for it, and is
// answered busy rather than wait for one. A request still waiting for a
// thread may be withdrawn (the front lets it give way to another address).
#include <functional>
#include <memory>
#include <string>

#include "fairpool.h"
#include "passwordhasher.h"
#include "scoreservice.h"
#include "verifypool.h"

class RequestDispatcher {
public:
    // The service's work for one request in steps (ScoreService::Steps),
    // run on a lane's thread: a step that leaves work queues the rest as a
    // new turn of its address, behind the other addresses' turns.
    using Work = ScoreService::Steps;
    // Called once with the reply (never for a request withdrawn): on a
    // lane's thread, or at once on the caller's when the request was
    // refused a place.
    using Answer = std::function<void(ServiceReply)>;
    // Called on the lane's thread as the request's work begins.
    using Started = std::function<void()>;

    // `logins`: the hasher's places (atOnce) and how logins wait for them.
    // `verification` outlives the dispatcher, which stops it with its own
    // lanes.
    RequestDispatcher(int workers, const PasswordSettings& logins, VerifyPool& verification);
    // Waits for the uploads' turns still queued on the verification pool.
    ~RequestDispatcher();

    // The request's ticket, for withdraw(); 0 when it was answered at once.
    uint64_t dispatch(Operation op, const std::string& address, Work work, Answer answer,
                      Started started = nullptr);
    // Takes back a request still waiting for a thread: true, and its answer
    // is never called; false once its work has begun (or it was answered).
    bool withdraw(Operation op, const std::string& address, uint64_t ticket);
    // From any thread, as often as wished; work running goes on to its end.
    void stop();

private:
    FairPool::Queued submit(Operation op, const std::string& address, FairPool::Clock::time_point deadline,
                            FairPool::Job job, uint64_t* number);
    // Queues the work's next step (its number in its lane in `number`);
    // `answer` is called at once when it finds no place.
    void queue(Operation op, const std::string& address, FairPool::Clock::time_point deadline,
               std::shared_ptr<Work> work, Answer answer, Started started, uint64_t* number = nullptr);

    const int loginWaitMilliseconds;
    VerifyPool& uploads;
    // The uploads' turns not yet called: each holds the dispatcher.
    struct Pending;
    const std::shared_ptr<Pending> pendingUploads;
    // Their threads end (running or refusing what is queued) before the
    // dispatcher is gone.
    FairPool workers;
    FairPool logins;
};
