#pragma once
// Where the protocol work of a parsed request runs, so that no request holds
// a thread while it waits: logins on as many threads as passwords may be
// hashed at once, uploads on as many as replays may be verified at once
// (each address running one at a time), everything else on the workers.
// Each lane takes its jobs in turn between client addresses (FairPool). A
// login refused a place, still waiting at its deadline, or whose place in a
// full waiting room went to an address holding less is answered "busy" the
// way the client shows it ("Unable to login."). A stop starts nothing that
// waits then: each is answered busy at once. A request whose body arrives
// during the stop's grace runs when a thread is free for it, and is
// answered busy rather than wait for one.
#include <functional>
#include <string>

#include "fairpool.h"
#include "passwordhasher.h"
#include "scoreservice.h"

class RequestDispatcher {
public:
    // The service's work for one request, run on a lane's thread.
    using Work = std::function<ServiceReply()>;
    // Called once with the reply: on a lane's thread, or at once on the
    // caller's when the request was refused a place.
    using Answer = std::function<void(ServiceReply)>;

    // `logins`: the hasher's places (atOnce) and how logins wait for them.
    RequestDispatcher(int workers, const PasswordSettings& logins, int verifyThreads);

    void dispatch(Operation op, const std::string& address, Work work, Answer answer);
    // From any thread, as often as wished; work running goes on to its end.
    void stop();

private:
    FairPool& laneOf(Operation op);

    const int loginWaitMilliseconds;
    // Their threads end (running or refusing what is queued) before the
    // dispatcher is gone.
    FairPool workers;
    FairPool uploads;
    FairPool logins;
};
