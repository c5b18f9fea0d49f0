#pragma once
// A small score server for the tests: HTTP/1.0 on 127.0.0.1 at a port the
// system picks, one connection at a time, each answered by the test's handler.
// It records every request, never runs longer than its lifetime, and stops
// when destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "md5hash.h"

namespace vwtest {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string header;  // request line and header lines, up to the blank line
    std::string body;
};

struct ServerReply {
    std::string raw;             // bytes sent as they are
    bool hold = false;           // after sending, keep the connection open until the client leaves
    bool stopListening = false;  // after this request, refuse every later connection
    int dripMs = 0;              // above 0: send one byte at a time, this long apart
    bool reset = false;          // after sending, drop the connection with a reset
};

// How the server treats every connection, fixed when it starts.
struct ServerOptions {
    // Take each connection but never read from it; hold it until the client
    // leaves or the server ends.
    bool neverRead = false;
    // Called on the server's thread with the request's byte count so far, each
    // time more of it arrives.
    std::function<void(size_t)> onRequestBytes;
};

// A socket listening on 127.0.0.1 at a port the system picks, with room for
// `backlog` waiting connections; -1 when it cannot be made. `port` gets the port.
inline int listenOnLoopback(int backlog, uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Connects to 127.0.0.1:`port` and returns the socket; -1 when it could not
// connect. Against a listener with no backlog this fills its accept queue, so
// the next connect hangs until room is made.
inline int connectToLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class LoopbackServer {
public:
    using Handler = std::function<ServerReply(const ReceivedRequest&)>;

    explicit LoopbackServer(Handler h, int lifetimeMs = 20000, ServerOptions o = ServerOptions())
        : handler(std::move(h)), options(std::move(o)) {
        listenFd = listenOnLoopback(8, port_);
        if (listenFd < 0) std::abort();
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetimeMs);
        worker = std::thread([this] { run(); });
    }
    ~LoopbackServer() {
        stop = true;
        worker.join();
        if (listenFd >= 0) close(listenFd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    std::vector<ReceivedRequest> requests() {
        std::lock_guard<std::mutex> g(lock);
        return received;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const ReceivedRequest& r : requests()) out.push_back(r.path);
        return out;
    }
    // Up to `ms` for `n` requests to have arrived whole; whether they did. A
    // client that has sent its whole request is reading the reply by then.
    bool waitForRequests(size_t n, int ms = 15000) {
        std::unique_lock<std::mutex> g(lock);
        return arrived.wait_for(g, std::chrono::milliseconds(ms), [&] { return received.size() >= n; });
    }

private:
    bool expired() const { return stop || std::chrono::steady_clock::now() > deadline; }

    // Waits up to 50 ms for fd; false once the server must end.
    bool waitReadable(int fd) {
        while (!expired()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }

    void run() {
        while (waitReadable(listenFd)) {
            int fd = accept(listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            bool refuseMore = serve(fd);
            close(fd);
            if (refuseMore) {
                while (!expired()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return;
            }
        }
    }

    // Reads one request (bounded), answers it; true when the server should
    // stop listening.
    bool serve(int fd) {
        std::string in;
        char buf[4096];
        if (options.neverRead) {
            // Until the client gives up: its socket closes, or its buffers fill.
            while (!expired()) {
                pollfd p{fd, POLLRDHUP, 0};
                if (poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) break;
            }
            return false;
        }
        size_t headerEnd = std::string::npos;
        size_t need = 0;
        while (in.size() < (64u << 20)) {
            if (headerEnd == std::string::npos) {
                headerEnd = in.find("\r\n\r\n");
                if (headerEnd != std::string::npos)
                    need = headerEnd + 4 + contentLength(in.substr(0, headerEnd));
            }
            if (headerEnd != std::string::npos && in.size() >= need) break;
            if (!waitReadable(fd)) return false;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            in.append(buf, static_cast<size_t>(n));
            if (options.onRequestBytes) options.onRequestBytes(in.size());
        }
        if (headerEnd == std::string::npos) return false;
        ReceivedRequest r;
        r.header = in.substr(0, headerEnd + 2);
        size_t sp1 = r.header.find(' '), sp2 = r.header.find(' ', sp1 + 1);
        r.method = r.header.substr(0, sp1);
        r.path = r.header.substr(sp1 + 1, sp2 - sp1 - 1);
        r.body = in.substr(headerEnd + 4);
        {
            std::lock_guard<std::mutex> g(lock);
            received.push_back(r);
            arrived.notify_all();
        }
        ServerReply reply = handler(r);
        if (reply.stopListening) {
            // Before the answer goes out: a client that has it may connect again
            // at once, and must be refused, not queued and then dropped.
            close(listenFd);
            listenFd = -1;
        }
        size_t at = 0;
        while (at < reply.raw.size() && !expired()) {
            size_t piece = reply.dripMs > 0 ? 1 : reply.raw.size() - at;
            ssize_t n = send(fd, reply.raw.data() + at, piece, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
            if (reply.dripMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.dripMs));
        }
        if (reply.reset) {
            linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            return reply.stopListening;
        }
        if (reply.hold) {
            // Until the client gives up (its cancel closes the socket).
            while (waitReadable(fd)) {
                if (recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        }
        return reply.stopListening;
    }

    static size_t contentLength(const std::string& header) {
        const char* key = "Content-Length: ";
        size_t at = header.find(key);
        if (at == std::string::npos) return 0;
        return static_cast<size_t>(std::strtoul(header.c_str() + at + std::strlen(key), nullptr, 10));
    }

    Handler handler;
    ServerOptions options;
    int listenFd = -1;
    uint16_t port_ = 0;
    std::chrono::steady_clock::time_point deadline;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<ReceivedRequest> received;
    std::thread worker;
};

// Body building for replies and expected requests.
class Body {
public:
    Body& i32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
        return *this;
    }
    Body& hash(const MD5Hash& h) {
        bytes.append(reinterpret_cast<const char*>(h.digest), 16);
        return *this;
    }
    Body& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
    std::string bytes;
};

inline ServerReply ok(const std::string& body) {
    ServerReply r;
    r.raw = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
    return r;
}

inline MD5Hash hashOf(const std::string& text) {
    MD5Hash h;
    h.setPlainText(text.data(), static_cast<int>(text.size()));
    return h;
}

}  // namespace vwtest
