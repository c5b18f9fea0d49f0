#include "servicereply.h"

#include <utility>

ServiceReply ServiceReply::ok(std::string body, std::string result) {
    ServiceReply r;
    r.body = std::move(body);
    r.result = std::move(result);
    return r;
}

ServiceReply ServiceReply::badRequest(const char* why) {
    ServiceReply r;
    r.status = 400;
    r.result = why;
    return r;
}

ServiceReply ServiceReply::storeFailed() {
    ServiceReply r;
    r.status = 500;
    r.result = "store failed";
    return r;
}

ServiceReply ServiceReply::serverStopping() {
    ServiceReply r;
    r.status = 503;
    r.result = "server stopping";
    return r;
}
