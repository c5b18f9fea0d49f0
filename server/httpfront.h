#pragma once
// The score protocol over HTTP, as the game's client speaks it: HTTP/1.0, one
// request per connection (the connection closes after the reply), a body with
// "GET" as with "POST", only Host and Content-Length. cpp-httplib does the HTTP;
// this adds the bounds: threads, waiting connections, body sizes per operation,
// the bytes of all bodies being read at once, and how long a sender may take.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "scoreservice.h"

namespace httplib {
class Server;
}

struct HttpSettings {
    std::string bindAddress = "0.0.0.0";
    int port = 8080;  // 0: one the system picks
    // Requests served at once, and accepted connections waiting for a thread;
    // past that, connections wait in the system's listen queue.
    int threads = 16;
    int waitingConnections = 64;
    // The longest wait for the next bytes of a request, and for the client to
    // take the next bytes of a reply.
    int readTimeoutSeconds = 10;
    int writeTimeoutSeconds = 10;
    // The longest a whole body may take to arrive, however it trickles in.
    int bodySeconds = 120;
    // The bytes of all the bodies being received at once; a request that would
    // pass it is refused (503) before its body is read.
    size_t bodyBytesInFlight = 256u << 20;
    // Also log a line when a request's body starts to arrive (a diagnostic,
    // and what the tests of requests in flight wait for).
    bool logRequestStarts = false;
};

class HttpFront {
public:
    using Log = std::function<void(const std::string&)>;
    HttpFront(ScoreService& service, const HttpSettings& settings, Log log);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the listening socket: the port (the one picked for port 0), or -1.
    int bind();
    // Serves until stop(); every connection taken by then is served before
    // it returns.
    void run();
    // From any thread (a signal thread), as often as wished: stops taking
    // connections. A stop before run() makes run() return at once.
    void stop();
    // True while run() serves (the library's own state).
    bool running() const;

private:
    void setUp();

    ScoreService& service;
    HttpSettings settings;
    Log log;
    std::unique_ptr<httplib::Server> server;
    std::atomic<size_t> bodyBytes{0};
    std::atomic<bool> stopping{false};
};
