#pragma once
// One request as the front sees it, from the connection's accept to its log
// line: the front fills it in as the request arrives and is answered, and the
// log line is made from it alone. The services take it too, so that every
// line a request leads to carries its id.
#include <chrono>
#include <string>

struct RequestContext {
    using Clock = std::chrono::steady_clock;
    static constexpr const char* NO_REQUEST = "(no request)";
    RequestContext();
    // A request from this address (the services called without a front).
    explicit RequestContext(std::string from);

    // Unique within the process, and short: a few letters and digits.
    std::string id;
    // "(no request)" until a request line and its headers have come.
    std::string operation = NO_REQUEST;
    // The client's address: the peer's, or the one a trusted proxy forwarded.
    std::string address;
    Clock::time_point accepted = Clock::now();
    int status = 0;       // 0: no reply was written
    std::string result;   // what the reply says, never a secret

    // "#ID OP from ADDR: STATUS RESULT, N ms"; without a reply,
    // "#ID (no request) from ADDR: RESULT, N ms".
    std::string logLine() const;
    // "#ID TEXT": a line of the services about this request.
    std::string tagged(const std::string& text) const;
    // "#ID OP from ADDR: TEXT": a line of the services about this request of
    // operation `op`, in the form of the request's own line, so that the log
    // summarizes them by kind and client.
    std::string lineAbout(const std::string& op, const std::string& text) const;
    // "(no request) from PEER: TEXT": a connection closed before it was
    // taken in (no request, no id).
    static std::string unservedLine(const std::string& peer, const std::string& text);
};
