#pragma once
// What the front asks of a request line and its headers before it reads a
// byte of the body: the client's method, one of the protocol's paths, one
// plain Content-Length within the operation's bound. A request that fails any
// is answered at once with the status that says which, and closed.
#include <cstddef>
#include <functional>
#include <string>

#include "refusals.h"
#include "scoreservice.h"

// The parts of a request's head the rules look at.
struct RequestHead {
    std::string method;
    std::string target;
    int contentLengthFields = 0;
    std::string contentLength;  // the field's text when there is one
    bool transferEncoding = false;
};

struct RequestVerdict {
    int status = 0;                            // 0: the body may be read; else the refusal's status
    Refusal refusal = Refusal::MalformedHead;  // its row, when refused
    Operation op = Operation::Unknown;
    size_t length = 0;                         // the body's length when allowed
};

// The prefix of every operation's path.
extern const char* const SERVICE_PATH;

Operation operationOfTarget(const std::string& target);

// One Content-Length of digits only, at most 12 of them: far past any body
// allowed, and never near wrapping. False for anything else.
bool plainContentLength(const std::string& text, size_t& length);

// `maxBody`: the largest body the operation may have.
RequestVerdict judgeRequest(const RequestHead& head, const std::function<size_t(Operation)>& maxBody);
