#pragma once
// One request as the front sees it, from the connection's accept to its log
// line: the front fills it in as the request arrives and is answered, and the
// log line is made from it alone.
#include <chrono>
#include <string>

struct RequestContext {
    using Clock = std::chrono::steady_clock;
    // "(no request)" until a request line and its headers have come.
    std::string operation = "(no request)";
    // The client's address: the peer's, or the one a trusted proxy forwarded.
    std::string address;
    Clock::time_point accepted = Clock::now();
    int status = 0;       // 0: no reply was written
    std::string result;   // what the reply says, never a secret

    // "OP from ADDR: STATUS RESULT, N ms"; without a reply,
    // "(no request) from ADDR: RESULT, N ms".
    std::string logLine() const {
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - accepted).count());
        std::string line = operation + " from " + address + ": ";
        if (status != 0) line += std::to_string(status) + " ";
        return line + (result.empty() ? "-" : result) + ", " + std::to_string(ms) + " ms";
    }
};
