#pragma once
// Keeps a flood of refusals from flooding the log. A request line that tells
// of a refusal (no request came, an error status, a login or a token refused)
// is written the first time its kind comes from its address in an interval;
// the others of that kind from that address are counted, and the interval
// ends with one line saying how many there were. Lines of requests served,
// and every line that is not a request's, are written as they come.
// Deterministic: the caller passes the time.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class LogSummary {
public:
    // `intervalMs`: how long one kind from one address is counted before its
    // summary is written. `maxKinds`: the kinds counted at once; refusals of
    // a kind past them are only counted, in all.
    explicit LogSummary(int64_t intervalMs = 10000, size_t maxKinds = 4096);

    // The lines to write now for `line` (itself, or nothing when counted),
    // after the summaries of the intervals that ended by `nowMs`.
    std::vector<std::string> take(const std::string& line, int64_t nowMs);
    // The summaries of the intervals ended by `nowMs` (all of them, with
    // INT64_MAX: at the end of the log).
    std::vector<std::string> due(int64_t nowMs);

    // For a request's log line ("OP from ADDR: ..."), its address and the
    // kind of refusal it tells of; false for any other line.
    static bool refusalOf(const std::string& line, std::string& address, std::string& kind);

private:
    struct Counted {
        std::string address;
        std::string first;  // the line written, named in the summary
        int64_t since = 0;
        int64_t more = 0;
    };
    int64_t intervalMs;
    size_t maxKinds;
    std::map<std::string, Counted> counting;  // by address and kind
    std::deque<std::map<std::string, Counted>::iterator> oldestFirst;
    int64_t uncounted = 0, uncountedSince = 0;
};
