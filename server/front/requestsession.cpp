#include "requestsession.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>

#include "clientidentity.h"
#include "requestrules.h"

using Verdict = Admission::Verdict;

RequestSession::RequestSession(FrontLoop& l, Admission::Id i, tcp::socket s, std::string p, std::string k)
    : SessionIo(l, i, std::move(s), std::move(p)), key(std::move(k)), roomTimer(l.io) {}

void RequestSession::headReceived(const RequestHead& head, const std::string& forwardedFor) {
    context.address = clientAddress(peer, forwardedFor, loop.settings.trustedProxy);
    key = clientKey(context.address);
    loop.admission.rekey(id, key);
    op = operationOfTarget(head.target);
    context.operation = op == Operation::Unknown ? "(unknown path)" : operationName(op);
    const RequestVerdict verdict = judgeRequest(head, [this](Operation o) { return loop.service.maxBody(o); });
    if (verdict.status != 0) return refuse(verdict.refusal);
    if (loop.settings.logRequestStarts)
        loop.log(context.operation + " from " + context.address + ": receiving " + std::to_string(verdict.length) +
                 " bytes");
    receiveBody(verdict.length, op == Operation::SubmitReplays);
}

void RequestSession::bodyReceived() {
    roomAskedAt = Clock::now();
    roomWait = std::chrono::milliseconds(0);
    askReplyRoom();
}

void RequestSession::askReplyRoom() {
    waitingForRoom = false;
    // A GetReplays' reply may be of the largest size: its room (as much as
    // its replays can take) is taken before the work, so that no reply is
    // made only to be refused. Slow readers from a few dozen addresses
    // asking again and again kept every worker making replies of 4 MiB no
    // room was left for, and the process stalled on their memory.
    const size_t bound = loop.service.replyBound(op, body);
    // Only a GetReplays reply is taken before the work; any other is only
    // asked whether it could find room once made.
    const bool takeRoom = op == Operation::GetReplays && bound > 0;
    const Admission::Decision d =
        loop.decide([&] { return loop.admission.replyBeforeWork(id, bound, takeRoom); });
    // Its address's room is held by rooms of its own replies in the making
    // (those of players behind one address syncing together), which end with
    // their work: it waits for one rather than be refused. Its clients'
    // replies being read are not waited for (a slow reader's address is
    // refused at once), nor anything past the time a client has to read
    // its reply, nor during a stop.
    const auto deadline = roomAskedAt + std::chrono::seconds(loop.settings.writeTimeoutSeconds);
    if (d.verdict == Verdict::WaitForRoom && !loop.stopping && Clock::now() < deadline) return waitForReplyRoom();
    if (refusedFor(d, Refusal::TooManyReplyBytes, Refusal::TooManyReplyBytesForAddress)) return;
    dispatch();
}

void RequestSession::waitForReplyRoom() {
    awaitWork();
    waitingForRoom = true;
    roomWait = std::min(std::chrono::milliseconds(100), std::max(std::chrono::milliseconds(2), 2 * roomWait));
    roomTimer.expires_after(roomWait);
    auto self = std::static_pointer_cast<RequestSession>(shared_from_this());
    roomTimer.async_wait([self](const boost::system::error_code&) {
        if (self->waitingForRoom) self->askReplyRoom();
    });
}

ScoreService::Steps RequestSession::startWork() {
    RequestContext counted = context;
    counted.address = key;
    return loop.service.start(op, body, counted);
}

// The lanes and the services count the client by its key (an IPv6 client
// by its /64), as every bound of the front does.
void RequestSession::dispatch() {
    awaitWork();
    auto self = std::static_pointer_cast<RequestSession>(shared_from_this());
    ticket = loop.dispatcher.dispatch(
        op, key, [self, steps = self->startWork()](ServiceReply& reply) { return steps(reply); },
        [self](ServiceReply reply) {
            self->onLoop([self, reply = std::move(reply)]() mutable { self->answerInTime(reply); });
        },
        [self] { self->onLoop([self] { self->workBegun(); }); });
}

void RequestSession::workBegun() {
    if (ticket == 0) return;
    ticket = 0;
    loop.admission.stage(id, Admission::Stage::Working);
}

bool RequestSession::withdrawWork() {
    if (waitingForRoom) {
        waitingForRoom = false;
        roomTimer.cancel();
        return true;
    }
    const bool withdrawn = ticket != 0 && loop.dispatcher.withdraw(op, key, ticket);
    ticket = 0;
    return withdrawn;
}

void RequestSession::answerInTime(ServiceReply& reply) {
    ticket = 0;
    if (!reply.paced || !refusalsPause()) return answer(reply);
    afterPause([this, reply = std::move(reply)]() mutable { answer(reply); });
}

void RequestSession::answer(ServiceReply& reply) {
    releaseBody();
    // The reply's bytes are held until the client has taken them.
    const size_t bytes = reply.status == 200 ? reply.body.size() : 0;
    const Admission::Decision d = loop.decide([&] { return loop.admission.replyMade(id, bytes); });
    if (d.verdict != Verdict::Yes && !reply.body.empty()) sodium_memzero(&reply.body[0], reply.body.size());
    if (refusedFor(d, Refusal::TooManyReplyBytes, Refusal::TooManyReplyBytesForAddress)) return;
    sendAnswer(reply);
}

bool RequestSession::refusedFor(const Admission::Decision& d, Refusal total, Refusal address) {
    if (d.verdict == Verdict::Yes) return false;
    refuse(d.verdict == Verdict::AddressFull || d.verdict == Verdict::WaitForRoom ? address : total);
    return true;
}

void RequestSession::sendAnswer(ServiceReply& reply) {
    context.status = reply.status;
    context.result = reply.result;
    write(reply.status, reply.status == 200 ? std::move(reply.body) : std::string());
    if (!reply.body.empty()) sodium_memzero(&reply.body[0], reply.body.size());
}
