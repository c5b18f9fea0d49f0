#include "httpfront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <limits>
#include <optional>

#include "addressbudget.h"
#include "protocolcodec.h"
#include "requestcontext.h"
#include "requestdispatcher.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

const char* const SERVICE_PATH = "/vaultwing/vaultwingservice.asmx/";
// The body is read in pieces of this size, each counted as it arrives.
const size_t CHUNK = 16384;
// After its reply, a connection is read (and what comes dropped) for at most
// this long and this many bytes before it is closed, so that a client still
// sending a body it was refused for gets the reply rather than a reset, while
// one that sends without end costs no more than that.
const int LINGER_SECONDS = 2;
const size_t LINGER_BYTES = 64 * 1024;

Operation operationOfTarget(beast::string_view target) {
    const beast::string_view root = SERVICE_PATH;
    if (target.substr(0, root.size()) != root) return Operation::Unknown;
    return operationNamed(std::string(target.substr(root.size())));
}

// One Content-Length of digits only, at most 12 of them: far past any body
// allowed, and never near wrapping.
bool plainLength(const http::fields& f, size_t& length) {
    if (f.count(http::field::content_length) != 1) return false;
    const beast::string_view text = f[http::field::content_length];
    if (text.empty() || text.size() > 12) return false;
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

// The client's address: the peer's, unless the peer is the trusted proxy and
// says whom it forwards for (the last hop, the one the proxy itself saw).
std::string clientAddress(const std::string& peer, const http::fields& f, const std::string& proxy) {
    if (proxy.empty() || peer != proxy) return peer;
    std::string last;
    const auto forwarded = f.equal_range("X-Forwarded-For");
    for (auto field = forwarded.first; field != forwarded.second; ++field) last = std::string(field->value());
    const size_t comma = last.rfind(',');
    if (comma != std::string::npos) last = last.substr(comma + 1);
    const size_t first = last.find_first_not_of(" \t"), end = last.find_last_not_of(" \t");
    if (first == std::string::npos) return peer;
    last = last.substr(first, end - first + 1);
    boost::system::error_code ec;
    const asio::ip::address a = asio::ip::make_address(last, ec);
    return ec ? peer : a.to_string();
}

}  // namespace

class HttpFront::Loop {
public:
    Loop(ScoreService& s, const HttpSettings& h, const PasswordSettings& p, Log l)
        : service(s),
          settings(h),
          log(std::move(l)),
          acceptor(io),
          retry(io),
          connections(static_cast<size_t>(std::max(1, h.maxConnections)),
                      static_cast<size_t>(std::max(1, h.connectionsPerAddress))),
          bodies(h.bodyBytesInFlight, h.bodyBytesPerAddress),
          dispatcher(h.threads, p, s.verifyThreads()) {}
    ~Loop() {
        if (own >= 0) close(own);
    }

    class Session;

    int bind();
    bool run();
    void stop();

    ScoreService& service;
    const HttpSettings settings;
    const Log log;
    std::string problem;
    std::atomic<bool> serving{false};

    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    // Event-loop thread only.
    AddressBudget connections;
    AddressBudget bodies;
    size_t open = 0;
    bool accepting = false;
    bool failedBySelf = false;
    // A descriptor of our own for the listening socket, so that stop() from
    // another thread never shuts down a number the system gave out again.
    std::atomic<int> own{-1};
    std::atomic<bool> stopRequested{false};

    // Declared last: destroyed first, so its threads end before the rest.
    RequestDispatcher dispatcher;

private:
    void accept();
    void accepted(const boost::system::error_code& ec, tcp::socket socket);
    void endAccepting();

public:
    // A session has ended (event-loop thread).
    void closed() {
        --open;
        if (!accepting && open == 0) guard.reset();
    }
};

// One connection, from its accept to its close, on the event-loop thread but
// while a worker does its protocol work.
class HttpFront::Loop::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Loop& l, tcp::socket s, std::string p)
        : loop(l), stream(std::move(s)), buffer(l.settings.headerBytes + CHUNK), peer(std::move(p)), chunk(CHUNK) {
        context.address = peer;
    }
    ~Session() {
        if (!body.empty()) sodium_memzero(&body[0], body.size());
    }

    void start() {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(std::min<size_t>(loop.settings.headerBytes, 1u << 30)));
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream.expires_after(std::chrono::seconds(loop.settings.headerSeconds));
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](beast::error_code ec, size_t) { self->headerRead(ec); });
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
        context.address = clientAddress(peer, request, loop.settings.trustedProxy);
        op = operationOfTarget(request.target());
        context.operation = op == Operation::Unknown ? "(unknown path)" : operationName(op);
        if (request.method() != http::verb::get && request.method() != http::verb::post)
            return refuse(405, "method not allowed");
        if (op == Operation::Unknown) return refuse(404, "no such operation");
        if (request.count(http::field::transfer_encoding) || !plainLength(request, length))
            return refuse(411, "no plain Content-Length");
        if (length > loop.service.maxBody(op)) return refuse(413, "body too large");
        if (loop.settings.logRequestStarts)
            loop.log(context.operation + " from " + context.address + ": receiving " + std::to_string(length) +
                     " bytes");
        bodyStart = Clock::now();
        readBody();
    }

    // The body's deadline: its whole time, and the least rate after the
    // grace: by then every second must have brought its share.
    Clock::time_point bodyDeadline() const {
        const HttpSettings& s = loop.settings;
        Clock::time_point whole = bodyStart + std::chrono::seconds(s.bodySeconds);
        if (s.bodyMinBytesPerSecond == 0) return whole;
        const auto earned = std::chrono::milliseconds(
            static_cast<long long>(body.size() / s.bodyMinBytesPerSecond * 1000 +
                                   body.size() % s.bodyMinBytesPerSecond * 1000 / s.bodyMinBytesPerSecond));
        const Clock::time_point rate = bodyStart + std::chrono::seconds(s.bodyGraceSeconds) + earned;
        return std::min(whole, rate);
    }

    void readBody() {
        if (parser->is_done()) return dispatch();
        stream.expires_at(bodyDeadline());
        parser->get().body().data = chunk.data();
        parser->get().body().size = chunk.size();
        parser->get().body().more = true;
        http::async_read_some(stream, buffer, *parser,
                              [self = shared_from_this()](beast::error_code ec, size_t) { self->bodyRead(ec); });
    }

    void bodyRead(beast::error_code ec) {
        const size_t n = chunk.size() - parser->get().body().size;
        if (n > 0) {
            // Counted as it arrives, never as announced. SubmitReplays keeps
            // out of the share held for the small requests.
            const size_t keep = op == Operation::SubmitReplays ? loop.settings.smallBodyReserve : 0;
            if (!loop.bodies.take(context.address, n, keep))
                return refuse(503, "busy: too many bodies being received");
            charged += n;
            body.append(chunk.data(), n);
        }
        if (ec == http::error::need_buffer) ec = {};
        if (ec == beast::error::timeout) return refuse(400, "body too slow");
        if (ec) {
            context.result = "body cut short";
            return end();
        }
        readBody();
    }

    // The protocol's work, off the event loop; the reply comes back to it.
    void dispatch() {
        stream.expires_never();
        auto self = shared_from_this();
        loop.dispatcher.dispatch(
            op, context.address,
            [self] { return self->loop.service.handle(self->op, self->body, self->context); },
            [self](ServiceReply reply) {
                asio::post(self->loop.io,
                           [self, reply = std::move(reply)]() mutable { self->answer(reply); });
            });
    }

    void answer(ServiceReply& reply) {
        releaseBody();
        context.status = reply.status;
        context.result = reply.result;
        write(reply.status, reply.status == 200 ? std::move(reply.body) : std::string());
        if (!reply.body.empty()) sodium_memzero(&reply.body[0], reply.body.size());
    }

    // A refusal: the reply and the close; nothing more of the request is read.
    void refuse(int status, const char* why) {
        releaseBody();
        context.status = status;
        context.result = why;
        write(status, std::string());
    }

    void write(int status, std::string content) {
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
            if (ec) self->context.result += " (reply not taken: " + ec.message() + ")";
            self->linger();
        });
    }

    // Says it is done sending, and drops what the client still sends until
    // it closes too (or a short while passes).
    void linger() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.expires_after(std::chrono::seconds(LINGER_SECONDS));
        drain();
    }
    void drain() {
        stream.async_read_some(asio::buffer(chunk), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->drained += n;
            if (ec || self->drained > LINGER_BYTES) return self->end();
            self->drain();
        });
    }

    void releaseBody() {
        loop.bodies.give(context.address, charged);
        charged = 0;
        if (!body.empty()) sodium_memzero(&body[0], body.size());
        std::string().swap(body);
    }

    void end() {
        releaseBody();
        beast::error_code ignored;
        stream.socket().close(ignored);
        loop.log(context.logLine() + (loop.stopRequested ? " (server stopping)" : ""));
        loop.connections.give(peer, 1);
        loop.closed();
    }

    Loop& loop;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::buffer_body>> parser;
    std::optional<http::response<http::string_body>> reply;
    const std::string peer;
    std::vector<char> chunk;
    RequestContext context;
    Operation op = Operation::Unknown;
    size_t length = 0;
    size_t charged = 0;
    size_t drained = 0;
    std::string body;
    Clock::time_point bodyStart;
};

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
        !acceptor.bind(at, ec) && !acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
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
        // Out of descriptors or memory for a moment: try again shortly.
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec == asio::error::connection_aborted) {
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](const boost::system::error_code&) { accept(); });
            return;
        }
        problem = "the listening socket failed: " + ec.message();
        log(problem);
        failedBySelf = true;
        return endAccepting();
    }
    boost::system::error_code peerError;
    const tcp::endpoint remote = socket.remote_endpoint(peerError);
    if (peerError) return accept();
    const std::string peer = remote.address().to_string();
    if (!connections.take(peer, 1, 0, peer == settings.trustedProxy)) {
        boost::system::error_code ignored;
        socket.close(ignored);
        log("(no request) from " + peer + ": closed at once, too many connections" +
            (connections.heldBy(peer) > 0 ? " from this address" : ""));
    } else {
        ++open;
        std::make_shared<Session>(*this, std::move(socket), peer)->start();
    }
    accept();
}

void HttpFront::Loop::endAccepting() {
    accepting = false;
    boost::system::error_code ignored;
    retry.cancel();
    acceptor.close(ignored);
    if (open == 0) guard.reset();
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
    stopRequested = true;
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
