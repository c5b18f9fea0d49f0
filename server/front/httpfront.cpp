#include "httpfront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "acceptfaults.h"
#include "admission.h"
#include "bodypacing.h"
#include "clientidentity.h"
#include "connectioncapacity.h"
#include "protocolcodec.h"
#include "protocollimits.h"
#include "requestcontext.h"
#include "requestdispatcher.h"
#include "requestrules.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The body is read in pieces of this size, each counted as it arrives.
const size_t CHUNK = 16384;
// After its reply, a connection is read (and what comes dropped) for at most
// this long and this many bytes before it is closed, so that a client still
// sending a body it was refused for gets the reply rather than a reset, while
// one that sends without end costs no more than that.
const int LINGER_SECONDS = 2;
const size_t LINGER_BYTES = 64 * 1024;
// On a stop, a body still arriving has this long to end before it is
// answered 503, so that a supervisor's stop timeout is never reached.
const int STOP_GRACE_SECONDS = 3;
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
// is closed at once. Forty addresses each opening four times their bound
// past it (as the idle, slow and re-opening clients of one host together
// do) are all held.
const size_t HOLD_BACK_TIMES = 4;
const size_t HOLD_BACK_MOST = 8192;

size_t holdBackBound() { return std::min(HOLD_BACK_MOST, descriptorLimit() / 4); }

// The last X-Forwarded-For field of a request: its last hop is the one the
// proxy itself appended.
std::string lastForwardedFor(const http::fields& f) {
    std::string last;
    const auto forwarded = f.equal_range("X-Forwarded-For");
    for (auto field = forwarded.first; field != forwarded.second; ++field) last = std::string(field->value());
    return last;
}

RequestHead headOf(const http::request<http::buffer_body>& r) {
    RequestHead h;
    h.method = std::string(r.method_string());
    h.target = std::string(r.target());
    h.contentLengthFields = static_cast<int>(r.count(http::field::content_length));
    if (h.contentLengthFields == 1) h.contentLength = std::string(r[http::field::content_length]);
    h.transferEncoding = r.count(http::field::transfer_encoding) > 0;
    return h;
}

using Budget = Admission::Budget;
using Stage = Admission::Stage;
using Verdict = Admission::Verdict;

}  // namespace

class HttpFront::Loop {
public:
    class Session;

    Loop(ScoreService& s, const HttpSettings& h, const PasswordSettings& p, Log l)
        : service(s),
          settings(h),
          log(std::move(l)),
          acceptor(io),
          retry(io),
          holdBackTimer(io),
          admission(limitsOf(h, p)),
          dispatcher(h.threads, p, s.verification()) {}
    ~Loop() {
        if (own >= 0) close(own);
    }

    // The connections allowed at once: the setting, or what the process's
    // descriptors and an eighth of the machine's memory hold.
    static size_t connectionBound(const HttpSettings& h, const PasswordSettings& p) {
        if (h.maxConnections > 0) return static_cast<size_t>(h.maxConnections);
        ConnectionCapacity c;
        c.descriptors = descriptorLimit();
        // The store's connections, the log, the listening socket, the
        // libraries' own, and connections that gave way but still write
        // their last reply.
        c.reservedDescriptors = 64 + holdBackBound() +
                                2 * static_cast<size_t>(std::max(0, h.threads) + std::max(0, p.atOnce));
        c.memoryBytes = physicalMemory() / 8;
        // Its read buffer (headers and a piece of body), the piece being
        // counted, and the rest of its state.
        c.bytesPerConnection = h.headerBytes + 2 * CHUNK + 4096;
        return connectionsAllowed(c);
    }

    static Admission::Limits limitsOf(const HttpSettings& h, const PasswordSettings& p) {
        Admission::Limits l;
        l.connections = connectionBound(h, p);
        l.connectionsPerAddress = static_cast<size_t>(std::max(1, h.connectionsPerAddress));
        l.heldBackPerAddress = HOLD_BACK_TIMES * l.connectionsPerAddress;
        l.heldBackMost = holdBackBound();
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

    int bind();
    bool run();
    void stop();

    // Asks the admission, and has each connection it names give way (in
    // `budget`) until it says yes or no.
    template <class Ask>
    Admission::Decision decide(Ask ask);
    // Takes in the held connections whose address is below its bound now:
    // on the loop's next turn, so that the place a newcomer made room for
    // is its own.
    void takeInHeldSoon();

    ScoreService& service;
    const HttpSettings settings;
    const Log log;
    std::string problem;
    std::atomic<bool> serving{false};

    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    // The sockets of the connections the admission holds back.
    struct HeldBack {
        std::string peer;
        std::string key;
        tcp::socket socket;
    };
    std::unordered_map<Admission::Id, HeldBack> heldBack;
    asio::steady_timer holdBackTimer;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    // Event-loop thread only.
    Admission admission;
    Admission::Id lastId = 0;
    // The open sessions, by their admission's id.
    std::unordered_map<Admission::Id, Session*> sessions;
    bool takeInPosted = false;
    size_t open = 0;
    bool accepting = false;
    bool failedBySelf = false;
    bool stopping = false;
    // A descriptor of our own for the listening socket, so that stop() from
    // another thread never shuts down a number the system gave out again.
    std::atomic<int> own{-1};
    std::atomic<bool> stopRequested{false};

    // Declared last: destroyed first, so its threads end before the rest.
    RequestDispatcher dispatcher;

private:
    void accept();
    void accepted(const boost::system::error_code& ec, tcp::socket socket);
    // A connection accepted: served, held back or closed by the bounds.
    void take(tcp::socket socket);
    // A connection the admission let in: its session starts.
    void serve(Admission::Id id, tcp::socket socket, const std::string& peer, const std::string& key);
    void takeInHeld();
    void endAccepting();
    void stopSessions();
    // Closes the held connections whose time is up (all of them on a stop).
    void releaseHeldBack(bool all);
    // Wakes releaseHeldBack when the oldest held connection's time is up.
    void armHoldBackTimer();

public:
    // A session has ended (event-loop thread).
    void closed() {
        --open;
        if (!accepting && open == 0) guard.reset();
        // Its place may be a held connection's now.
        if (accepting && !stopping) takeInHeldSoon();
    }
};

// One connection, from its accept to its close, on the event-loop thread but
// while a worker does its protocol work. Every handler first checks that the
// session is still in the phase it was started in: a session that gave way
// to another address has moved on, and its aborted operations end there.
class HttpFront::Loop::Session : public std::enable_shared_from_this<Session> {
public:
    enum class Phase { Headers, Body, Working, Writing, Lingering, Ended };

    Session(Loop& l, Admission::Id i, tcp::socket s, std::string p, std::string k)
        : loop(l),
          id(i),
          stream(std::move(s)),
          bodyTimer(l.io),
          buffer(l.settings.headerBytes + CHUNK),
          peer(std::move(p)),
          peerKey(std::move(k)),
          key(peerKey) {
        context.address = peer;
    }
    ~Session() {
        if (!body.empty()) sodium_memzero(&body[0], body.size());
    }

    void start() {
        loop.sessions[id] = this;
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(std::min<size_t>(loop.settings.headerBytes, 1u << 30)));
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream.expires_after(std::chrono::seconds(loop.settings.headerSeconds));
        http::async_read_header(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (self->phase == Phase::Headers) self->headerRead(ec);
        });
    }

    // Gives up what it holds for a newcomer (the admission has counted its
    // share back already): a request being received is answered 503,
    // anything else closed.
    void giveWay() {
        if (phase == Phase::Body) {
            cancelReading();
            return refuseAfterPause("busy: gave way to a client from another address");
        }
        closeNow(phase == Phase::Writing ? "reply dropped: gave way to a client from another address"
                                         : "closed: gave way to a client from another address");
    }

    // The server stops: nothing more is waited for but a body already
    // arriving, and that only a short while.
    void hurry() {
        if (phase == Phase::Headers) return closeNow("closed: server stopping");
        if (pausing) bodyTimer.cancel();
        if (phase == Phase::Body) {
            pacing->stopBy(Clock::now() + std::chrono::seconds(STOP_GRACE_SECONDS));
            armBodyTimer();
        }
    }

private:
    void headerRead(beast::error_code ec) {
        if (ec == http::error::header_limit) return refuse(431, "headers too large");
        if (ec == http::error::bad_content_length || ec == http::error::multiple_content_length ||
            ec == http::error::bad_transfer_encoding)
            return refuse(411, "no plain Content-Length");
        if (ec == beast::error::timeout) {
            context.result = parser->got_some() ? "headers not complete within " +
                                                      std::to_string(loop.settings.headerSeconds) + " s"
                                                : "connection closed before a request line came";
            return end();
        }
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == http::error::partial_message) {
            context.result = parser->got_some() ? "connection closed before its headers were complete"
                                                : "connection closed before a request line came";
            return end();
        }
        if (ec) return refuse(400, "malformed request");

        const auto& request = parser->get();
        context.address = clientAddress(peer, lastForwardedFor(request), loop.settings.trustedProxy);
        key = clientKey(context.address);
        loop.admission.rekey(id, key);
        const RequestHead head = headOf(request);
        op = operationOfTarget(head.target);
        context.operation = op == Operation::Unknown ? "(unknown path)" : operationName(op);
        const RequestVerdict verdict = judgeRequest(head, [this](Operation o) { return loop.service.maxBody(o); });
        if (verdict.status != 0) return refuse(verdict.status, verdict.why);
        length = verdict.length;
        if (loop.settings.logRequestStarts)
            loop.log(context.operation + " from " + context.address + ": receiving " + std::to_string(length) +
                     " bytes");
        BodyPacingRules rules;
        rules.wholeSeconds = loop.settings.bodySeconds;
        rules.graceSeconds = loop.settings.bodyGraceSeconds;
        rules.minBytesPerSecond = loop.settings.bodyMinBytesPerSecond;
        rules.silenceSeconds = loop.settings.bodySilenceSeconds;
        pacing.emplace(rules, Clock::now());
        if (loop.stopping) pacing->stopBy(Clock::now() + std::chrono::seconds(STOP_GRACE_SECONDS));
        phase = Phase::Body;
        loop.admission.stage(id, Stage::Arriving, Clock::now());
        chunk.resize(CHUNK);
        // The body's deadlines are kept by a timer of its own rather than the
        // stream's, which would close the socket: a body cut off is answered.
        stream.expires_never();
        armBodyTimer();
        readBody();
    }

    void armBodyTimer() {
        bodyTimer.expires_at(pacing->deadline());
        bodyTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec || self->phase != Phase::Body) return;
            const BodyPacing::Cut cut = self->pacing->cutAt(Clock::now());
            if (cut == BodyPacing::Cut::None) return self->armBodyTimer();
            self->cancelReading();
            self->refuse(cut == BodyPacing::Cut::Stopping ? 503 : 400, BodyPacing::describe(cut));
        });
    }

    void readBody() {
        if (parser->is_done()) {
            // A GetReplays' reply may be of the largest size: its room (as
            // much as its replays can take) is taken before the work, so
            // that no reply is made only to be refused. Slow readers from a
            // few dozen addresses asking again and again kept every worker
            // making replies of 4 MiB no room was left for, and the process
            // stalled on their memory.
            const size_t bound = loop.service.replyBound(op, body);
            // Only a GetReplays reply is taken before the work; any other
            // is only asked whether it could find room once made.
            const bool takeRoom = op == Operation::GetReplays && bound > 0;
            const Admission::Decision d = loop.decide(
                [&] { return loop.admission.replyBeforeWork(id, bound, takeRoom, Clock::now()); });
            if (refusedFor(d, "busy: too many reply bytes waiting", "busy: too many reply bytes waiting for this address"))
                return;
            return dispatch();
        }
        parser->get().body().data = chunk.data();
        parser->get().body().size = chunk.size();
        parser->get().body().more = true;
        http::async_read_some(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (self->phase == Phase::Body) self->bodyRead(ec);
        });
    }

    void bodyRead(beast::error_code ec) {
        const size_t n = chunk.size() - parser->get().body().size;
        if (n > 0) {
            // Counted as it arrives, never as announced. SubmitReplays keeps
            // out of the share held for the small requests.
            const bool upload = op == Operation::SubmitReplays;
            const Admission::Decision d =
                loop.decide([&] { return loop.admission.body(id, n, upload, Clock::now()); });
            if (d.verdict != Verdict::Yes)
                return refuseAfterPause(d.verdict == Verdict::AddressFull
                                            ? "busy: too many bodies being received from this address"
                                            : "busy: too many bodies being received");
            growBodyFor(n);
            body.append(chunk.data(), n);
            // Arrivals only move the deadline later: the timer, when it
            // fires, finds that and waits again.
            pacing->arrived(n, Clock::now());
        }
        if (ec == http::error::need_buffer) ec = {};
        if (ec) {
            context.result = "body cut short";
            return end();
        }
        readBody();
    }

    // Makes room for `n` more bytes of body. The memory that holds a body is
    // at most a quarter (or 64 KiB) more than what arrived, never twice as
    // much as growing by doubling would make it, so the bound on the bytes
    // of bodies bounds their memory too. A fresh string reserves exactly
    // what is asked (growing in place would round up to twice the old size).
    void growBodyFor(size_t n) {
        const size_t need = body.size() + n;
        if (need <= body.capacity()) return;
        const size_t step = std::max(body.capacity() / 4, 4 * CHUNK);
        std::string grown;
        grown.reserve(std::max(need, std::min(body.capacity() + step, length)));
        grown.append(body);
        if (!body.empty()) sodium_memzero(&body[0], body.size());
        body.swap(grown);
    }

    // The service's steps for this request. Their body is this session's,
    // which the work's lambda keeps alive.
    ScoreService::Steps startWork() {
        RequestContext counted = context;
        counted.address = key;
        return loop.service.start(op, body, counted);
    }

    // The protocol's work, off the event loop; the reply comes back to it.
    // The lanes and the services count the client by its key (an IPv6
    // client by its /64), as every bound of the front does.
    void dispatch() {
        phase = Phase::Working;
        loop.admission.stage(id, Stage::Working, Clock::now());
        bodyTimer.cancel();
        stream.expires_never();
        auto self = shared_from_this();
        loop.dispatcher.dispatch(
            op, key,
            [self, steps = self->startWork()](ServiceReply& reply) { return steps(reply); },
            [self](ServiceReply reply) {
                asio::post(self->loop.io,
                           [self, reply = std::move(reply)]() mutable { self->answerInTime(reply); });
            });
    }

    // A refusal the address brought on itself waits out the pause first
    // (its body given back now); a stop cuts the pause short.
    void answerInTime(ServiceReply& reply) {
        if (!reply.paced || !refusalsPause()) return answer(reply);
        afterPause([reply = std::move(reply)](Session& s) mutable { s.answer(reply); });
    }

    // A body turned away (its bytes past a bound, or it gave way for being
    // slow) is answered 503 after the pause, holding nothing meanwhile.
    // Answered at once, each of fifty hosts holding 2 MB sent its body again
    // at once and took the place of the next slow one as soon as there was
    // one: every body stayed young, and a player's upload at its line's
    // pace found no room (3 of 6 answered busy).
    void refuseAfterPause(const char* why) {
        if (!refusalsPause()) return refuse(503, why);
        context.result = why;
        phase = Phase::Working;
        afterPause([why](Session& s) { s.refuse(503, why); });
    }

    bool refusalsPause() const { return loop.settings.refusalPauseMilliseconds > 0 && !loop.stopping; }
    // The pause of a refusal, holding nothing: the body given back, the
    // place to whoever needs it meanwhile (counted as held back); then
    // `then`, unless the connection was closed meanwhile (it gave way).
    template <class Then>
    void afterPause(Then then) {
        releaseBody();
        pausing = true;
        if (loop.admission.pause(id)) loop.takeInHeldSoon();
        bodyTimer.expires_after(std::chrono::milliseconds(loop.settings.refusalPauseMilliseconds));
        bodyTimer.async_wait(
            [self = shared_from_this(), then = std::move(then)](const boost::system::error_code&) mutable {
                if (self->phase != Phase::Working) return;
                self->pausing = false;
                then(*self);
            });
    }

    void answer(ServiceReply& reply) {
        releaseBody();
        // The reply's bytes are held until the client has taken them.
        const size_t bytes = reply.status == 200 ? reply.body.size() : 0;
        const Admission::Decision d =
            loop.decide([&] { return loop.admission.replyMade(id, bytes, Clock::now()); });
        if (d.verdict != Verdict::Yes && !reply.body.empty()) sodium_memzero(&reply.body[0], reply.body.size());
        if (refusedFor(d, "busy: too many reply bytes waiting", "busy: too many reply bytes waiting for this address"))
            return;
        sendAnswer(reply);
    }

    // Answers 503 when the admission said no, with the words for the
    // total's bound or the address's own. False when it said yes.
    bool refusedFor(const Admission::Decision& d, const char* whyAll, const char* whyAddress) {
        if (d.verdict == Verdict::Yes) return false;
        refuse(503, d.verdict == Verdict::AddressFull ? whyAddress : whyAll);
        return true;
    }

    void sendAnswer(ServiceReply& reply) {
        context.status = reply.status;
        context.result = reply.result;
        write(reply.status, reply.status == 200 ? std::move(reply.body) : std::string());
        if (!reply.body.empty()) sodium_memzero(&reply.body[0], reply.body.size());
    }

    // A refusal: the reply and the close; nothing more of the request is read.
    void refuse(int status, const char* why) {
        releaseBody();
        releaseReply();
        context.status = status;
        context.result = why;
        write(status, std::string());
    }

    void write(int status, std::string content) {
        phase = Phase::Writing;
        loop.admission.stage(id, Stage::Writing, Clock::now());
        bodyTimer.cancel();
        reply.emplace();
        reply->version(10);
        reply->result(static_cast<unsigned>(status));
        reply->keep_alive(false);
        if (status == 200) reply->set(http::field::content_type, "application/octet-stream");
        reply->body() = std::move(content);
        reply->prepare_payload();
        stream.expires_after(std::chrono::seconds(loop.settings.writeTimeoutSeconds));
        http::async_write(stream, *reply, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (!self->reply->body().empty()) sodium_memzero(&self->reply->body()[0], self->reply->body().size());
            // Its bytes are the system's now (or no one's): the memory goes
            // with the count.
            self->reply.reset();
            if (self->phase != Phase::Writing) return;
            self->releaseReply();
            if (ec) self->context.result += " (reply not taken: " + ec.message() + ")";
            self->linger();
        });
    }

    // Says it is done sending, and drops what the client still sends until
    // it closes too (or a short while passes).
    void linger() {
        phase = Phase::Lingering;
        loop.admission.stage(id, Stage::Lingering, Clock::now());
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.expires_after(std::chrono::seconds(LINGER_SECONDS));
        chunk.resize(CHUNK);
        drain();
    }
    void drain() {
        stream.async_read_some(asio::buffer(chunk), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (self->phase != Phase::Lingering) return;
            self->drained += n;
            if (ec || self->drained > LINGER_BYTES) return self->end();
            self->drain();
        });
    }

    // Stops the read in progress; its handler then finds the session moved on.
    void cancelReading() {
        beast::error_code ignored;
        stream.socket().cancel(ignored);
    }

    void closeNow(const char* why) {
        context.result = context.result.empty() ? why : context.result + " (" + why + ")";
        // A reply cut off is dropped at once, with a reset: the system
        // would otherwise keep its bytes and go on sending them.
        if (phase == Phase::Writing) stream.socket().set_option(asio::socket_base::linger(true, 0), ignoredError);
        end();
    }

    void releaseBody() {
        loop.admission.bodyDone(id);
        if (!body.empty()) sodium_memzero(&body[0], body.size());
        std::string().swap(body);
    }
    void releaseReply() { loop.admission.replyTaken(id); }

    void end() {
        if (phase == Phase::Ended) return;
        phase = Phase::Ended;
        bodyTimer.cancel();
        releaseBody();
        loop.sessions.erase(id);
        loop.admission.close(id);
        beast::error_code ignored;
        stream.socket().close(ignored);
        loop.log(context.logLine() + (loop.stopRequested ? " (server stopping)" : ""));
        loop.closed();
    }

    Loop& loop;
    const Admission::Id id;
    beast::tcp_stream stream;
    asio::steady_timer bodyTimer;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::buffer_body>> parser;
    std::optional<http::response<http::string_body>> reply;
    const std::string peer;
    // The key the connection is counted by (the peer's), and the one its
    // request is (the client's, behind a trusted proxy).
    const std::string peerKey;
    std::string key;
    std::vector<char> chunk;
    RequestContext context;
    Phase phase = Phase::Headers;
    bool pausing = false;  // a refusal waits out its pause (on bodyTimer)
    beast::error_code ignoredError;
    Operation op = Operation::Unknown;
    size_t length = 0;
    size_t drained = 0;
    std::string body;
    std::optional<BodyPacing> pacing;
};

template <class Ask>
Admission::Decision HttpFront::Loop::decide(Ask ask) {
    for (;;) {
        const Admission::Decision d = ask();
        if (d.verdict != Verdict::GiveWay) return d;
        // Its share is counted back already; the session does the rest.
        auto yielder = sessions.find(d.yields);
        if (yielder != sessions.end()) yielder->second->shared_from_this()->giveWay();
    }
}

void HttpFront::Loop::takeInHeldSoon() {
    if (takeInPosted) return;
    takeInPosted = true;
    asio::post(io, [this] {
        takeInPosted = false;
        takeInHeld();
    });
}

void HttpFront::Loop::takeInHeld() {
    for (Admission::Id id; (id = admission.heldToTakeIn()) != 0;) {
        auto it = heldBack.find(id);
        if (it == heldBack.end()) continue;
        HeldBack h = std::move(it->second);
        heldBack.erase(it);
        const Admission::Decision d = decide([&] {
            return admission.connect(id, h.key, sameAddress(h.peer, settings.trustedProxy), Clock::now());
        });
        if (d.verdict == Verdict::Yes) {
            serve(id, std::move(h.socket), h.peer, h.key);
        } else {
            boost::system::error_code ignored;
            h.socket.close(ignored);
        }
    }
}

int HttpFront::Loop::bind() {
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

void HttpFront::Loop::accept() {
    acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket s) { accepted(ec, std::move(s)); });
}

void HttpFront::Loop::accepted(const boost::system::error_code& ec, tcp::socket socket) {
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
    take(std::move(socket));
    // What else is waiting now, without waiting for the loop's next turn;
    // anything but a connection (none left, or an error) goes to the
    // asynchronous accept, which handles it as above.
    for (int i = 1; i < ACCEPT_BATCH && !stopRequested; ++i) {
        boost::system::error_code none;
        tcp::socket next(io);
        acceptor.accept(next, none);
        if (none) break;
        take(std::move(next));
    }
    accept();
}

void HttpFront::Loop::take(tcp::socket socket) {
    boost::system::error_code peerError;
    const tcp::endpoint remote = socket.remote_endpoint(peerError);
    if (peerError) return;
    const std::string peer = remote.address().to_string();
    const std::string key = clientKey(peer);
    const Admission::Id id = ++lastId;
    const Clock::time_point now = Clock::now();
    const Admission::Decision d =
        decide([&] { return admission.connect(id, key, sameAddress(peer, settings.trustedProxy), now); });
    if (d.verdict == Verdict::Yes) return serve(id, std::move(socket), peer, key);
    const bool ownBound = d.verdict == Verdict::AddressFull;
    if (ownBound && !stopping && admission.holdBack(id, key, now + std::chrono::seconds(settings.holdBackSeconds))) {
        // Its line is written when it is closed: taken in, it is a
        // connection like any other, with a line of its own.
        heldBack.emplace(id, HeldBack{peer, key, std::move(socket)});
        if (heldBack.size() == 1) armHoldBackTimer();
        return;
    }
    boost::system::error_code ignored;
    socket.close(ignored);
    log("(no request) from " + peer + ": closed at once, too many connections" + (ownBound ? " from this address" : ""));
}

void HttpFront::Loop::serve(Admission::Id id, tcp::socket socket, const std::string& peer, const std::string& key) {
    ++open;
    std::make_shared<Session>(*this, id, std::move(socket), peer, key)->start();
}

void HttpFront::Loop::armHoldBackTimer() {
    const Clock::time_point next = admission.nextHoldEnd();
    if (next == Clock::time_point::max()) return;
    holdBackTimer.expires_at(next);
    holdBackTimer.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) releaseHeldBack(false);
    });
}

void HttpFront::Loop::releaseHeldBack(bool all) {
    const std::vector<Admission::Id> ended =
        all ? admission.allHeldBack() : admission.heldBackEnded(Clock::now());
    for (Admission::Id id : ended) {
        auto it = heldBack.find(id);
        if (it == heldBack.end()) continue;
        boost::system::error_code ignored;
        it->second.socket.close(ignored);
        log("(no request) from " + it->second.peer + ": " +
            (all ? std::string("closed while held back, server stopping")
                 : "held " + std::to_string(settings.holdBackSeconds) +
                       " s and closed, too many connections from this address"));
        heldBack.erase(it);
    }
    if (heldBack.empty())
        holdBackTimer.cancel();
    else
        armHoldBackTimer();
}

void HttpFront::Loop::endAccepting() {
    accepting = false;
    boost::system::error_code ignored;
    retry.cancel();
    releaseHeldBack(true);
    acceptor.close(ignored);
    if (stopRequested) stopSessions();
    if (open == 0) guard.reset();
}

void HttpFront::Loop::stopSessions() {
    stopping = true;
    std::vector<std::shared_ptr<Session>> all;
    for (auto& each : sessions) all.push_back(each.second->shared_from_this());
    for (auto& s : all) s->hurry();
}

bool HttpFront::Loop::run() {
    if (stopRequested || own < 0) return stopRequested;
    guard.emplace(io.get_executor());
    accepting = true;
    accept();
    serving = true;
    io.run();
    serving = false;
    return !failedBySelf;
}

void HttpFront::Loop::stop() {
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

HttpFront::HttpFront(ScoreService& s, const HttpSettings& h, const PasswordSettings& p, Log l)
    : loop(std::make_unique<Loop>(s, h, p, std::move(l))) {}

HttpFront::~HttpFront() = default;

int HttpFront::bind() { return loop->bind(); }
const std::string& HttpFront::problem() const { return loop->problem; }
bool HttpFront::run() { return loop->run(); }
void HttpFront::stop() { loop->stop(); }
bool HttpFront::running() const { return loop->serving; }
