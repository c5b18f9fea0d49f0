/*
 * Builds replies of three kinds: a success keeps the default status 200, a store failure is a 500
 * without a body, and a refusal follows its table row.
 */
#include "servicereply.h"

#include <utility>

#include "protocolcodec.h"

ServiceReply ServiceReply::ok(std::string body, std::string result) {
    ServiceReply r;
    r.body = std::move(body);
    r.result = std::move(result);
    return r;
}

ServiceReply ServiceReply::storeFailed() {
    ServiceReply r;
    r.status = 500;
    r.result = "store failed";
    return r;
}

ServiceReply ServiceReply::refused(Refusal refusal, long long number) {
    const RefusalRow& row = refusalRow(refusal);
    ServiceReply r;
    r.status = row.status;
    // For any other answer the body stays empty.
    if (row.answer == RefusalAnswer::Login) r.body = loginReply(LOGIN_REFUSED);
    r.result = refusalResult(refusal, number);
    r.paced = row.paced;
    return r;
}
