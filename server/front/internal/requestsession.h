#pragma once
// One request's handling on its connection: the client it comes from (the
// peer, or the one a trusted proxy names), the rules its head must meet,
// the room its reply may need, its work handed to the lanes and the answer
// that comes back. The connection's I/O steps are SessionIo's.
#include <string>

#include "operation.h"
#include "scoreservice.h"
#include "servicereply.h"
#include "sessionio.h"

class RequestSession : public SessionIo {
public:
    // `key`: the one the connection is counted by (the peer's).
    RequestSession(FrontLoop& loop, Admission::Id id, tcp::socket socket, std::string peer, std::string key);

private:
    void headReceived(const RequestHead& head, const std::string& forwardedFor) override;
    void bodyReceived() override;
    bool withdrawWork() override;

    // The room its reply may need, asked before the work: the work is
    // dispatched, the request refused, or (its address's room held by its
    // own replies still in the making) asked again after a short wait.
    void askReplyRoom();
    // Waits holding no thread, as a request waiting for one (it may give
    // way meanwhile), each wait twice the last, up to a tenth of a second.
    void waitForReplyRoom();

    // The service's steps for this request. Their body is this session's,
    // which the work's lambda keeps alive.
    ScoreService::Steps startWork();
    // The protocol's work, off the event loop; the reply comes back to it.
    void dispatch();
    // A thread has taken the work: it no longer gives way.
    void workBegun();
    // A refusal the address brought on itself waits out the pause first
    // (its body given back now); a stop cuts the pause short.
    void answerInTime(ServiceReply& reply);
    void answer(ServiceReply& reply);
    // Answers 503 when the admission said no, with the words for the
    // total's bound or the address's own. False when it said yes.
    bool refusedFor(const Admission::Decision& d, Refusal total, Refusal address);
    void sendAnswer(ServiceReply& reply);

    // The key the request is counted by: the peer's, or the client's behind
    // a trusted proxy.
    std::string key;
    Operation op = Operation::Unknown;
    // The dispatcher's ticket while the request waits for a thread; 0 once
    // its work has begun, or it was withdrawn or answered.
    uint64_t ticket = 0;
    // While it waits for its address's reply room: since when, the next
    // wait, and its timer.
    bool waitingForRoom = false;
    Clock::time_point roomAskedAt;
    std::chrono::milliseconds roomWait{0};
    boost::asio::steady_timer roomTimer;
};
