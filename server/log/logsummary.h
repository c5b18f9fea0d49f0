#pragma once
// Keeps a flood of refusals from flooding the log. A request line that tells
// of a refusal (no request came, an error status, a login or a token refused,
// an uploaded run refused) is written the first time its kind comes from its
// client in an interval; the others of that kind from that client are
// counted, and the interval ends with one line saying how many there were.
// Each client counts a bounded number of kinds at once: its further kinds are
// counted together, so one client whose lines name what it likes fills only
// its own places, never another's. Lines of requests served, and every line
// that is not a request's, are written as they come.
// Deterministic: the caller passes the time.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class LogSummary {
public:
    // `intervalMs`: how long one kind from one client is counted before its
    // summary is written. `kindsPerClient`: the kinds one client counts at
    // once. `clients`: the clients counted at once; refusals of further
    // clients are only counted, in all.
    explicit LogSummary(int64_t intervalMs = 10000, size_t kindsPerClient = 8, size_t clients = 4096);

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
        std::string client;
        std::string address;
        std::string first;  // the line written, named in the summary
        int64_t since = 0;
        int64_t more = 0;
    };
    // What one client counts: its kinds, and the refusals of further kinds.
    struct Client {
        std::string address;
        size_t kinds = 0;
        int64_t others = 0;
        int64_t othersSince = 0;
    };
    // Forgets `client` once it counts nothing.
    void dropIfIdle(std::unordered_map<std::string, Client>::iterator client);

    int64_t intervalMs;
    size_t kindsPerClient;
    size_t maxClients;
    std::map<std::string, Counted> counting;  // by client and kind
    std::deque<std::map<std::string, Counted>::iterator> oldestFirst;
    std::unordered_map<std::string, Client> clients;
    // The clients counting other kinds, in the order they began.
    std::deque<std::string> othersOldestFirst;
    int64_t uncounted = 0, uncountedSince = 0;
};
