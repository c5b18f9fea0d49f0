/*
 * Numbers each request as its context is constructed, and builds its log lines in layers: logLine
 * fills lineAbout, whose text tagged prefixes with the id, while unservedLine needs no context and
 * spends no number.
 */
#include "requestcontext.h"

#include <atomic>
#include <cstdint>

namespace {

// The next request's number, in base 36: a million requests take four
// characters.
std::string nextId() {
    static std::atomic<uint64_t> last{0};
    // One atomic step, so threads constructing contexts at once get different numbers.
    uint64_t n = ++last;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id;
    // The lowest digit comes out first, so each goes in front: 71 gives z, then 1, making "1z".
    do {
        id.insert(id.begin(), DIGITS[n % 36]);
        n /= 36;
    } while (n > 0);
    return id;
}

}  // namespace

RequestContext::RequestContext() : id(nextId()) {}

RequestContext::RequestContext(std::string from) : id(nextId()), address(std::move(from)) {}

std::string RequestContext::tagged(const std::string& text) const { return "#" + id + " " + text; }

std::string RequestContext::lineAbout(const std::string& op, const std::string& text) const {
    return tagged(op + " from " + address + ": " + text);
}

std::string RequestContext::unservedLine(const std::string& peer, const std::string& text) {
    return std::string(NO_REQUEST) + " from " + peer + ": " + text;
}

std::string RequestContext::logLine() const {
    const long ms =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - accepted).count());
    // Status 0 vanishes with its space, so an unanswered request without a result reads "-, 12
    // ms".
    const std::string reply = status != 0 ? std::to_string(status) + " " : std::string();
    return lineAbout(operation, reply + (result.empty() ? "-" : result) + ", " + std::to_string(ms) + " ms");
}
