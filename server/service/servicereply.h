#pragma once
// What an operation answers: a reply body, or an HTTP error status, and the
// words its log line gives the result.
#include <string>

#include "refusals.h"

struct ServiceReply {
    int status = 200;    // HTTP status; the body counts only with 200
    std::string body;
    std::string result;  // for the request's log line; never a secret
    // A refusal the client's address brought on itself, asking more at once
    // than its share: the front answers it after a pause, so that hosts
    // looping on refusals cannot take the event loop from everyone else.
    bool paced = false;

    static ServiceReply ok(std::string body, std::string result);
    static ServiceReply storeFailed();
    // A refusal's reply, its words and its pause, as its row has them
    // (`number` for the '#' of its words).
    static ServiceReply refused(Refusal refusal, long long number = 0);
};
