#include "frontloop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "acceptfaults.h"
#include "clientidentity.h"
#include "connectioncapacity.h"
#include "protocollimits.h"
#include "refusals.h"
#include "requestcontext.h"
#include "requestsession.h"
#include "sessionio.h"

namespace asio = boost::asio;
using Verdict = Admission::Verdict;

namespace {

// Out of descriptors or memory: the pause before accepting again.
const int ACCEPT_PAUSE_MILLISECONDS = 100;
// Connections taken from the system's queue in one turn of the event loop.
// One a turn, a burst (hosts re-opening what was closed, a thousand idle
// connections timing out at once) waited behind every other handler ready
// in the loop, the queue overflowed, and the system dropped the handshakes
// of players' connections (sent again only 1 s, then 3 s later).
const int ACCEPT_BATCH = 64;
// A connection past its address's bound is held, unread, until its address
// is below the bound or holdBackSeconds pass: a client that opens again as
// soon as it is closed then waits too, instead of filling the queue of
// connections not yet accepted (where every other client's connection waits
// behind its), and a client behind an address at its bound is taken in as
// soon as a place of its address is free. At most
// HOLD_BACK_TIMES its bound from one address and, in all, a quarter of the
// process's descriptors (at most HOLD_BACK_MOST) are held; past them, one
// is closed at once, or, when its address holds less than its share of
// them, the newest hold of the address holding most past its share is
// closed instead (first come, 40 hosts keeping 160 idle connections each
// held them all, and the players behind one address lost their requests).
const size_t HOLD_BACK_TIMES = 4;
const size_t HOLD_BACK_MOST = 8192;

size_t holdBackBound(const HttpSettings& h) {
    return h.heldBackInAll > 0 ? h.heldBackInAll : std::min(HOLD_BACK_MOST, descriptorLimit() / 4);
}

}  // namespace

FrontLoop::FrontLoop(ScoreService& s, const HttpSettings& h, const PasswordSettings& p, HttpFront::Log l)
    : service(s),
      settings(h),
      log(std::move(l)),
      admission(limitsOf(h, p)),
      acceptor(io),
      retry(io),
      holdBackTimer(io),
      dispatcher(h.threads, p, s.verification()) {}

FrontLoop::~FrontLoop() {
    if (own >= 0) close(own);
}

size_t FrontLoop::connectionBound(const HttpSettings& h, const PasswordSettings& p) {
    if (h.maxConnections > 0) return static_cast<size_t>(h.maxConnections);
    ConnectionCapacity c;
    c.descriptors = descriptorLimit();
    // The store's connections, the log, the listening socket, the
    // libraries' own, and connections that gave way but still write
    // their last reply.
    c.reservedDescriptors =
        64 + holdBackBound(h) + 2 * static_cast<size_t>(std::max(0, h.threads) + std::max(0, p.atOnce));
    c.memoryBytes = physicalMemory() / 8;
    // Its read buffer (headers and a piece of body), the piece being
    // counted, and the rest of its state.
    c.bytesPerConnection = h.headerBytes + 2 * SessionIo::CHUNK + 4096;
    return connectionsAllowed(c);
}

Admission::Limits FrontLoop::limitsOf(const HttpSettings& h, const PasswordSettings& p) {
    Admission::Limits l;
    l.connections = connectionBound(h, p);
    l.connectionsPerAddress = static_cast<size_t>(std::max(1, h.connectionsPerAddress));
    l.heldBackPerAddress = HOLD_BACK_TIMES * l.connectionsPerAddress;
    l.heldBackMost = holdBackBound(h);
    l.bodies = h.bodyBytesInFlight;
    l.bodiesPerAddress = h.bodyBytesPerAddress;
    l.smallBodyReserve = h.smallBodyReserve;
    l.replies = h.replyBytesInFlight;
    l.repliesPerAddress = h.replyBytesPerAddress;
    l.smallReplyReserve = h.smallReplyReserve;
    l.largestReply = ProtocolLimits::MAX_REPLY_BYTES;
    l.proxyKey = h.trustedProxy.empty() ? std::string() : clientKey(h.trustedProxy);
    return l;
}

void FrontLoop::giveWay(Admission::Id id) {
    auto yielder = sessions.find(id);
    if (yielder != sessions.end()) yielder->second->shared_from_this()->giveWay();
}

void FrontLoop::opened(Admission::Id id, SessionIo& session) { sessions[id] = &session; }

void FrontLoop::closed(Admission::Id id) {
    sessions.erase(id);
    --open;
    if (!accepting && open == 0) guard.reset();
    // Its place may be a held connection's now.
    if (accepting && !stopping) takeInHeldSoon();
}

void FrontLoop::takeInHeldSoon() {
    if (takeInPosted) return;
    takeInPosted = true;
    asio::post(io, [this] {
        takeInPosted = false;
        takeInHeld();
    });
}

void FrontLoop::takeInHeld() {
    for (Admission::Id id; (id = admission.heldToTakeIn()) != 0;) {
        auto it = heldBack.find(id);
        if (it == heldBack.end()) continue;
        HeldBack h = std::move(it->second);
        heldBack.erase(it);
        const Admission::Decision d =
            decide([&] { return admission.connect(id, h.key, sameAddress(h.peer, settings.trustedProxy)); });
        if (d.verdict == Verdict::Yes) {
            serve(id, std::move(h.socket), h.peer, h.key);
        } else {
            boost::system::error_code ignored;
            h.socket.close(ignored);
        }
    }
}

int FrontLoop::bind() {
    // A client that leaves before its reply is written must not end the server.
    signal(SIGPIPE, SIG_IGN);
    boost::system::error_code ec;
    const asio::ip::address address = asio::ip::make_address(settings.bindAddress, ec);
    if (ec) {
        problem = settings.bindAddress + " is not an address to listen on";
        return -1;
    }
    const tcp::endpoint at(address, static_cast<unsigned short>(settings.port));
    // SO_REUSEADDR (and never SO_REUSEPORT): a restart binds at once past the
    // old connections' TIME_WAIT, but a second server on a port in use fails
    // here instead of taking part of the traffic.
    if (!acceptor.open(at.protocol(), ec) && !acceptor.set_option(tcp::acceptor::reuse_address(true), ec) &&
        !acceptor.bind(at, ec) && !acceptor.listen(asio::socket_base::max_listen_connections, ec) &&
        // Never blocking: the loop takes what is waiting until none is left.
        !acceptor.non_blocking(true, ec)) {
        own = fcntl(acceptor.native_handle(), F_DUPFD_CLOEXEC, 0);
        if (own >= 0) return acceptor.local_endpoint().port();
        ec = boost::system::error_code(errno, boost::system::system_category());
    }
    if (ec == asio::error::address_in_use)
        problem = "port " + std::to_string(settings.port) + " on " + settings.bindAddress +
                  " is in use (another server, or another program, listens there)";
    else
        problem = ec.message();
    return -1;
}

void FrontLoop::accept() {
    acceptor.async_accept(acceptedFrom,
                          [this](const boost::system::error_code& ec, tcp::socket s) { accepted(ec, std::move(s)); });
}

void FrontLoop::accepted(const boost::system::error_code& ec, tcp::socket socket) {
    if (ec) {
        if (stopRequested) return endAccepting();
        switch (classifyAcceptError(ec.value())) {
            case AcceptFault::RetryNow:
                return accept();
            case AcceptFault::RetryAfterPause:
                retry.expires_after(std::chrono::milliseconds(ACCEPT_PAUSE_MILLISECONDS));
                retry.async_wait([this](const boost::system::error_code&) { accept(); });
                return;
            case AcceptFault::Fatal:
                break;
        }
        problem = "the listening socket failed: " + ec.message();
        log(problem);
        failedBySelf = true;
        return endAccepting();
    }
    take(std::move(socket), acceptedFrom);
    // What else is waiting now, without waiting for the loop's next turn;
    // anything but a connection (none left, or an error) goes to the
    // asynchronous accept, which handles it as above.
    for (int i = 1; i < ACCEPT_BATCH && !stopRequested; ++i) {
        boost::system::error_code none;
        tcp::socket next(io);
        tcp::endpoint from;
        acceptor.accept(next, from, none);
        if (none) break;
        take(std::move(next), from);
    }
    accept();
}

void FrontLoop::take(tcp::socket socket, const tcp::endpoint& remote) {
    const std::string peer = remote.address().to_string();
    const std::string key = clientKey(peer);
    const Admission::Id id = ++lastId;
    const Clock::time_point now = Clock::now();
    const Admission::Decision d =
        decide([&] { return admission.connect(id, key, sameAddress(peer, settings.trustedProxy)); });
    if (d.verdict == Verdict::Yes) return serve(id, std::move(socket), peer, key);
    Refusal refused;
    if (d.verdict != Verdict::AddressFull) {
        refused = Refusal::TooManyConnections;
    } else {
        const Clock::time_point until = now + std::chrono::seconds(settings.holdBackSeconds);
        const auto ask = [&] { return admission.holdBack(id, key, until); };
        const auto yield = [this](Admission::Id held) { closeHeld(held, refusalWords(Refusal::HeldGaveWay)); };
        const Admission::Decision held = stopping ? d : decide(ask, yield);
        if (held.verdict == Verdict::Yes) {
            // Its line is written when it is closed: taken in, it is a
            // connection like any other, with a line of its own.
            heldBack.emplace(id, HeldBack{peer, key, std::move(socket)});
            armHoldBackTimer();
            return;
        }
        refused = held.verdict == Verdict::TotalFull ? Refusal::TooManyHeld : Refusal::TooManyHeldFromAddress;
    }
    boost::system::error_code ignored;
    socket.close(ignored);
    log(RequestContext::unservedLine(peer, refusalWords(refused)));
}

void FrontLoop::serve(Admission::Id id, tcp::socket socket, const std::string& peer, const std::string& key) {
    ++open;
    std::make_shared<RequestSession>(*this, id, std::move(socket), peer, key)->start();
}

void FrontLoop::armHoldBackTimer() {
    // Already set for the oldest hold's end (every hold is as long, so a
    // newer one never ends first): set again only once it has fired.
    const Clock::time_point next = admission.nextHoldEnd();
    if (next == Clock::time_point::max() || next >= holdBackTimerAt) return;
    holdBackTimerAt = next;
    holdBackTimer.expires_at(next);
    holdBackTimer.async_wait([this](const boost::system::error_code& ec) {
        if (ec) return;
        holdBackTimerAt = Clock::time_point::max();
        releaseHeldBack(false);
    });
}

void FrontLoop::closeHeld(Admission::Id id, const std::string& words) {
    auto it = heldBack.find(id);
    if (it == heldBack.end()) return;
    boost::system::error_code ignored;
    it->second.socket.close(ignored);
    log(RequestContext::unservedLine(it->second.peer, words));
    heldBack.erase(it);
}

void FrontLoop::releaseHeldBack(bool all) {
    const std::vector<Admission::Id> ended = all ? admission.allHeldBack() : admission.heldBackEnded(Clock::now());
    const std::string words =
        all ? refusalWords(Refusal::HeldAtStop) : refusalWords(Refusal::HeldAndClosed, settings.holdBackSeconds);
    for (Admission::Id id : ended) closeHeld(id, words);
    if (all) {
        holdBackTimer.cancel();
        holdBackTimerAt = Clock::time_point::min();
    } else {
        armHoldBackTimer();
    }
}

void FrontLoop::endAccepting() {
    accepting = false;
    boost::system::error_code ignored;
    retry.cancel();
    releaseHeldBack(true);
    acceptor.close(ignored);
    if (stopRequested) stopSessions();
    if (open == 0) guard.reset();
}

void FrontLoop::stopSessions() {
    stopping = true;
    std::vector<std::shared_ptr<SessionIo>> all;
    for (auto& each : sessions) all.push_back(each.second->shared_from_this());
    for (auto& s : all) s->hurry();
}

bool FrontLoop::run() {
    if (stopRequested || own < 0) return stopRequested;
    guard.emplace(io.get_executor());
    accepting = true;
    accept();
    serving = true;
    io.run();
    serving = false;
    return !failedBySelf;
}

void FrontLoop::stop() {
    // Work waiting at the stop is answered busy now rather than run: a
    // sync's worth of queued logins and uploads would outlast any stop
    // timeout. Only once: a request whose body arrives later is served
    // when a thread is free for it.
    if (!stopRequested.exchange(true)) dispatcher.stop();
    // Ends the accepting on the event loop (its accept fails at once), and
    // the system refuses new connections from here on.
    const int fd = own;
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}
