/*
 * Judges a request from its head alone: the target gives the operation, whose body bound the
 * announced length must meet, and the first rule failed decides the refusal.
 */
#include "requestrules.h"

const char* const SERVICE_PATH = "/vaultwing/vaultwingservice.asmx/";

Operation operationOfTarget(const std::string& target) {
    const std::string root = SERVICE_PATH;
    // A target shorter than the prefix compares unequal, so substr below never starts past its
    // end.
    if (target.compare(0, root.size(), root) != 0) return Operation::Unknown;
    return operationNamed(target.substr(root.size()));
}

bool plainContentLength(const std::string& text, size_t& length) {
    if (text.empty() || text.size() > 12) return false;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    // Written only on success: "12a" leaves the caller's length untouched, while "007" gives 7.
    length = value;
    return true;
}

RequestVerdict judgeRequest(const RequestHead& head, const std::function<size_t(Operation)>& maxBody) {
    RequestVerdict v;
    v.op = operationOfTarget(head.target);
    auto refuse = [&v](Refusal refusal) {
        v.refusal = refusal;
        v.status = refusalRow(refusal).status;
        return v;
    };
    if (head.method != "GET" && head.method != "POST") return refuse(Refusal::MethodNotAllowed);
    if (v.op == Operation::Unknown) return refuse(Refusal::NoSuchOperation);
    if (head.transferEncoding || head.contentLengthFields != 1 || !plainContentLength(head.contentLength, v.length))
        return refuse(Refusal::NoPlainLength);
    // A length equal to the bound passes, leaving status 0.
    if (v.length > maxBody(v.op)) return refuse(Refusal::BodyTooLarge);
    return v;
}
