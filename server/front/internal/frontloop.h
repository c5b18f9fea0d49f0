#pragma once
// The front's event loop: the listening socket, the connections it accepts
// (served, held back past their address's bound, or closed by the shared
// bounds), the sessions it serves and the stop. One thread runs it; every
// session's I/O and every admission's decision happen on it. Inside the
// front only: it speaks Asio, which nothing above the front needs.
#include <atomic>
// The parts of Asio it uses, not <boost/asio.hpp> whole: each of the
// front's four files that read it compiled a fifth faster unoptimised.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "admission.h"
#include "httpfront.h"
#include "passwordhasher.h"
#include "requestdispatcher.h"
#include "scoreservice.h"

class SessionIo;

class FrontLoop {
public:
    using Clock = std::chrono::steady_clock;
    using tcp = boost::asio::ip::tcp;

    FrontLoop(ScoreService& service, const HttpSettings& settings, const PasswordSettings& logins, HttpFront::Log log);
    ~FrontLoop();
    FrontLoop(const FrontLoop&) = delete;
    FrontLoop& operator=(const FrontLoop&) = delete;

    int bind();
    bool run();
    void stop();

    // Asks the admission, and has each connection it names give way (in
    // `budget`) until it says yes or no: a session's by giveWay(), or by
    // `yield` (a held connection's).
    template <class Ask>
    Admission::Decision decide(Ask ask);
    template <class Ask, class Yield>
    Admission::Decision decide(Ask ask, Yield yield);
    // Takes in the held connections whose address is below its bound now:
    // on the loop's next turn, so that the place a newcomer made room for
    // is its own.
    void takeInHeldSoon();
    // A session has started, or has ended (event-loop thread).
    void opened(Admission::Id id, SessionIo& session);
    void closed(Admission::Id id);

    ScoreService& service;
    const HttpSettings settings;
    const HttpFront::Log log;
    std::string problem;
    std::atomic<bool> serving{false};

    boost::asio::io_context io;
    // Event-loop thread only.
    Admission admission;
    bool stopping = false;
    std::atomic<bool> stopRequested{false};

private:
    // The connections allowed at once: the setting, or what the process's
    // descriptors and an eighth of the machine's memory hold.
    static size_t connectionBound(const HttpSettings& h, const PasswordSettings& p);
    static Admission::Limits limitsOf(const HttpSettings& h, const PasswordSettings& p);

    void accept();
    void accepted(const boost::system::error_code& ec, tcp::socket socket);
    // A connection accepted from `remote` (as accept said: a connection the
    // client reset before it was taken has no peer to ask for any more):
    // served, held back or closed by the bounds.
    void take(tcp::socket socket, const tcp::endpoint& remote);
    // A connection the admission let in: its session starts.
    void serve(Admission::Id id, tcp::socket socket, const std::string& peer, const std::string& key);
    void takeInHeld();
    void endAccepting();
    void stopSessions();
    // Closes the held connections whose time is up (all of them on a stop).
    void releaseHeldBack(bool all);
    // Wakes releaseHeldBack when the oldest held connection's time is up.
    void armHoldBackTimer();
    // Closes a held connection (its hold counted out already), its line
    // saying why.
    void closeHeld(Admission::Id id, const std::string& words);
    // The session of `id`, if it is still open, gives way (the admission has
    // counted its share back already).
    void giveWay(Admission::Id id);

    tcp::acceptor acceptor;
    // Where the asynchronous accept puts the peer of the connection it takes.
    tcp::endpoint acceptedFrom;
    boost::asio::steady_timer retry;
    // The sockets of the connections the admission holds back.
    struct HeldBack {
        std::string peer;
        std::string key;
        tcp::socket socket;
    };
    std::unordered_map<Admission::Id, HeldBack> heldBack;
    boost::asio::steady_timer holdBackTimer;
    // The end it is set for; max() when it is not (min() once stopped).
    Clock::time_point holdBackTimerAt = Clock::time_point::max();
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    Admission::Id lastId = 0;
    // The open sessions, by their admission's id.
    std::unordered_map<Admission::Id, SessionIo*> sessions;
    bool takeInPosted = false;
    size_t open = 0;
    bool accepting = false;
    bool failedBySelf = false;
    // A descriptor of our own for the listening socket, so that stop() from
    // another thread never shuts down a number the system gave out again.
    std::atomic<int> own{-1};

public:
    // Declared last: destroyed first, so its threads end before the rest.
    RequestDispatcher dispatcher;
};

template <class Ask>
Admission::Decision FrontLoop::decide(Ask ask) {
    return decide(ask, [this](Admission::Id yields) { giveWay(yields); });
}

template <class Ask, class Yield>
Admission::Decision FrontLoop::decide(Ask ask, Yield yield) {
    for (;;) {
        const Admission::Decision d = ask();
        if (d.verdict != Admission::Verdict::GiveWay) return d;
        // Its share is counted back already; the connection does the rest.
        yield(d.yields);
    }
}
