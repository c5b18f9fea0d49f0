#pragma once
// What an operation answers: a reply body, or an HTTP error status, and the
// words its log line gives the result.
#include <string>

struct ServiceReply {
    int status = 200;    // HTTP status; the body counts only with 200
    std::string body;
    std::string result;  // for the request's log line; never a secret
    // A refusal the client's address brought on itself, asking more at once
    // than its share: the front answers it after a pause, so that hosts
    // looping on refusals cannot take the event loop from everyone else.
    bool paced = false;

    static ServiceReply ok(std::string body, std::string result);
    static ServiceReply badRequest(const char* why);
    static ServiceReply storeFailed();
    // Verification abandoned for a stop: the client keeps its replays and
    // offers them again at its next sync.
    static ServiceReply serverStopping();
};
