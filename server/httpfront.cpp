#include "httpfront.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const SERVICE_PATH = "/vaultwing/vaultwingservice.asmx/";

// What the log line of the request on this thread says. A connection is served
// start to end on one thread of the pool.
struct RequestLog {
    Clock::time_point start;
    std::string operation;
    std::string result;
    bool logged = false;
};
thread_local RequestLog current;

long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The library's server with its listening socket in reach.
// - The library listens with a queue of 5: past the pool, a burst of
//   connections then has its handshakes dropped, and each client retries
//   after 1 s, 3 s, 7 s... with no reply and no trace here, until it gives up.
// - The library's stop() marks its listening socket gone, and a connection
//   still waiting for a thread then sees the mark and is closed unanswered.
//   Shutting the socket down instead ends the accepting the same way (the
//   library closes its descriptor as it leaves) but serves every connection
//   taken. A descriptor of our own for the socket keeps that shutdown off a
//   number the system may have handed out again.
class ListeningServer : public httplib::Server {
public:
    ~ListeningServer() override {
        if (own >= 0) close(own);
        // Bound but never served: the library leaves its descriptor open.
        if (svr_sock_ != INVALID_SOCKET) close(svr_sock_);
    }
    // Once bound: listening again on a listening socket only sets its queue's
    // length (the system caps it at its own limit).
    bool prepare(int queueLength) {
        if (::listen(svr_sock_, queueLength) != 0) return false;
        own = fcntl(svr_sock_, F_DUPFD_CLOEXEC, 0);
        return own >= 0;
    }
    void stopAccepting() {
        const int fd = own;
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    // After serving: the library has closed its descriptor.
    void served() { svr_sock_ = INVALID_SOCKET; }

private:
    std::atomic<int> own{-1};
};

// A fixed number of threads; an accepted connection waits for one, and when
// `maxWaiting` already wait, the accepting thread waits too (the system's
// listen queue then holds the next connections). A connection the library
// closes before a request line came (the client sent nothing within the read
// timeout, or left) has no request to log: `unanswered` is told instead.
class BoundedPool : public httplib::TaskQueue {
public:
    using Unanswered = std::function<void(long ms)>;
    BoundedPool(int threads, int waiting, Unanswered u)
        : maxWaiting(static_cast<size_t>(waiting < 1 ? 1 : waiting)), unanswered(std::move(u)) {
        for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) workers.emplace_back([this] { work(); });
    }
    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return jobs.size() < maxWaiting || ending; });
        jobs.push_back(std::move(fn));
        changed.notify_all();
    }
    // Serves every connection taken, then ends the threads.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (ending && workers.empty()) return;
            ending = true;
        }
        changed.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return ending || !jobs.empty(); });
                if (jobs.empty()) return;
                fn = std::move(jobs.front());
                jobs.pop_front();
                changed.notify_all();
            }
            current = RequestLog();
            current.start = Clock::now();
            fn();
            if (!current.logged) unanswered(msSince(current.start));
        }
    }

    size_t maxWaiting;
    Unanswered unanswered;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool ending = false;
    std::vector<std::thread> workers;
};

// The operation a path names, or Unknown.
Operation operationOfPath(const std::string& path) {
    const std::string root = SERVICE_PATH;
    if (path.compare(0, root.size(), root) != 0) return Operation::Unknown;
    return operationNamed(path.substr(root.size()));
}

// A Content-Length of digits only (at most 12 of them); false otherwise.
bool contentLength(const httplib::Request& req, size_t& length) {
    if (req.get_header_value_count("Content-Length") != 1) return false;
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.size() > 12) return false;
    length = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

void refuse(httplib::Response& res, int status, const char* why) {
    res.status = status;
    current.result = why;
}

}  // namespace

HttpFront::HttpFront(ScoreService& s, const HttpSettings& set, Log l)
    : service(s), settings(set), log(std::move(l)), server(std::make_unique<ListeningServer>()) {
    setUp();
}

HttpFront::~HttpFront() = default;

void HttpFront::setUp() {
    httplib::Server& svr = *server;
    const int threads = settings.threads, waiting = settings.waitingConnections;
    svr.new_task_queue = [this, threads, waiting] {
        return new BoundedPool(threads, waiting, [this](long ms) {
            log(std::string("(no request): connection closed before a request line came") +
                (stopping ? " (server stopping)" : "") + ", " + std::to_string(ms) + " ms");
        });
    };
    // One request per connection, as the client makes them.
    svr.set_keep_alive_max_count(1);
    // The wait for a request to start counts as a read: a connection that
    // sends nothing holds its thread no longer than one that stops half way.
    svr.set_keep_alive_timeout(settings.readTimeoutSeconds);
    svr.set_read_timeout(settings.readTimeoutSeconds, 0);
    svr.set_write_timeout(settings.writeTimeoutSeconds, 0);
    svr.set_payload_max_length(service.maxBody(Operation::SubmitReplays));

    // Runs once the request line and headers are read, before any body: every
    // refusal here is quick and reads nothing more.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Operation op = operationOfPath(req.path);
        current.operation = op == Operation::Unknown ? "(unknown path)" : operationName(op);
        if (req.method != "GET" && req.method != "POST") {
            refuse(res, 405, "method not allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (op == Operation::Unknown) {
            refuse(res, 404, "no such operation");
            return httplib::Server::HandlerResponse::Handled;
        }
        size_t length = 0;
        if (req.has_header("Transfer-Encoding") || !contentLength(req, length)) {
            refuse(res, 411, "no plain Content-Length");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (length > service.maxBody(op)) {
            refuse(res, 413, "body too large");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The client sends its bodies with "GET" too; the library reads a body
        // only for methods that carry one, so a GET is served as the POST it
        // is in all but name. The request object is the library's own
        // (not const), handed to this hook read-only.
        if (req.method == "GET") const_cast<httplib::Request&>(req).method = "POST";
        return httplib::Server::HandlerResponse::Unhandled;
    });

    svr.Post(R"(/vaultwing/vaultwingservice\.asmx/[A-Za-z]+)",
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                 Operation op = operationOfPath(req.path);
                 size_t length = 0;
                 contentLength(req, length);  // checked before routing
                 // The bytes of every body being read at once stay bounded.
                 size_t before = bodyBytes.fetch_add(length);
                 struct Release {
                     std::atomic<size_t>& total;
                     size_t n;
                     ~Release() { total.fetch_sub(n); }
                 } release{bodyBytes, length};
                 if (before + length > settings.bodyBytesInFlight) {
                     refuse(res, 503, "busy: too many bodies being received");
                     return;
                 }
                 if (settings.logRequestStarts)
                     log(current.operation + " from " + req.remote_addr + ": receiving " + std::to_string(length) +
                         " bytes");
                 std::string body;
                 body.reserve(length);
                 const auto deadline = Clock::now() + std::chrono::seconds(settings.bodySeconds);
                 bool tooSlow = false;
                 bool whole = reader([&](const char* data, size_t n) {
                     if (body.size() + n > length) return false;
                     if (Clock::now() > deadline) {
                         tooSlow = true;
                         return false;
                     }
                     body.append(data, n);
                     return true;
                 });
                 if (!whole || body.size() != length) {
                     refuse(res, 400, tooSlow ? "body too slow" : "body cut short");
                     return;
                 }
                 ServiceReply reply = service.handle(op, body, req.remote_addr);
                 sodium_memzero(&body[0], body.size());
                 res.status = reply.status;
                 current.result = reply.result;
                 if (reply.status == 200) res.set_content(reply.body, "application/octet-stream");
                 sodium_memzero(&reply.body[0], reply.body.size());
             });

    svr.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        long ms = msSince(current.start);
        std::string op = current.operation.empty() ? "(no operation)" : current.operation;
        std::string line = op + " from " + req.remote_addr + ": " + std::to_string(res.status) + " " +
                           (current.result.empty() ? "-" : current.result) + ", " + std::to_string(ms) + " ms";
        log(line);
        current.logged = true;
        current.operation.clear();
        current.result.clear();
    });
}

int HttpFront::bind() {
    // A client that leaves before its reply is written must not end the server.
    signal(SIGPIPE, SIG_IGN);
    int port = settings.port;
    if (port == 0)
        port = server->bind_to_any_port(settings.bindAddress);
    else if (!server->bind_to_port(settings.bindAddress, port))
        port = -1;
    if (port > 0 && !static_cast<ListeningServer&>(*server).prepare(SOMAXCONN)) {
        log("cannot set up the listening socket");
        return -1;
    }
    return port;
}

void HttpFront::run() {
    if (stopping) return;
    server->listen_after_bind();
    static_cast<ListeningServer&>(*server).served();
}

void HttpFront::stop() {
    stopping = true;
    static_cast<ListeningServer&>(*server).stopAccepting();
}

bool HttpFront::running() const { return server->is_running(); }
