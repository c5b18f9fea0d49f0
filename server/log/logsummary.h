#pragma once
// Keeps what clients cause from flooding the log. A request line that tells
// of a refusal (no request came, an error status, a login or a token
// refused, an uploaded run refused) is written the first time its kind comes
// from its client in an interval; the others of that kind from that client
// are counted, and the interval ends with one line saying how many there
// were. Lines of requests served (of their runs verified, and the diagnostic
// said as a body starts to arrive) are written as they come up to a rate,
// `servedPerInterval` a client in an interval; past it they are counted, in
// one count apart from the kinds (so they never take the place that would
// name a refusal): a host asking as fast as it can wrote a line for each of
// 25,000 requests in 15 s. Each client counts a bounded number of kinds at
// once: its further kinds are counted together, so one client whose lines
// name what it likes fills only its own places, never another's. So one
// client writes in an interval at most servedPerInterval lines of requests
// served, a first line and a count for each of its kinds' places, a count of
// its other kinds of refusal and one of its requests served past the rate:
// 6 x (30 + 2 x 8 + 2) = 288 lines a minute on the defaults.
//
// A bound on each client leaves the sum open (300 addresses served within
// their rates wrote 4.8 MB a minute), so the clients' lines share budgets in
// bytes too: in an interval, the lines of requests served take at most
// `bytesPerInterval` of the log, and the refusals' lines (first lines and
// counts) as much again, each line counted with the writer's time stamp and
// line end. A line past its sort's budget is only counted, across clients,
// and the interval ends with one line for each sort ("N more lines of
// requests served from M clients within 10 s", "N more refusals from M
// clients within 10 s"). The two budgets are apart so that a flood of
// requests served never hides the first lines of refusals, nor the reverse.
// Lines that are no client's are written as they come, but those of the
// store and of the fill: a failing database makes one for every call, so
// each of the two writes at most `sourceBytesPerInterval` in an interval,
// past which its lines are counted (LogSourceBudget).
// Deterministic: the caller passes the time.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "logsourcebudget.h"

class LogSummary {
public:
    // What wrote a line: the store and the fill are bounded apart; the
    // server's other lines are each client's, or its own few.
    enum class Source { Server, Store, Fill };

    // `intervalMs`: how long one kind from one client is counted before its
    // summary is written. `kindsPerClient`: the kinds one client counts at
    // once. `clients`: the clients counted at once; refusals of further
    // clients are only counted, in all.
    // `servedPerInterval`: the lines of requests served one client writes
    // in an interval before they are counted.
    // `bytesPerInterval`: the bytes of the log the clients' lines of
    // requests served take in an interval, and as many their refusals.
    // `sourceBytesPerInterval`: the bytes of the log the store's lines take
    // in an interval, and as many the fill's.
    explicit LogSummary(int64_t intervalMs = 10000, size_t kindsPerClient = 8, size_t clients = 4096,
                        size_t servedPerInterval = 30, size_t bytesPerInterval = 6500,
                        size_t sourceBytesPerInterval = 1000);

    // What a line costs the log besides its text: the writer's time stamp
    // ("2026-12-18T03:39:55Z ") and the line's end.
    static const size_t LINE_OVERHEAD = 22;

    // The lines to write now for `line` (itself, or nothing when counted),
    // after the summaries of the intervals that ended by `nowMs`.
    std::vector<std::string> take(const std::string& line, int64_t nowMs, Source source = Source::Server);
    // The summaries of the intervals ended by `nowMs` (all of them, with
    // INT64_MAX: at the end of the log).
    std::vector<std::string> due(int64_t nowMs);

    // For a request's log line ("OP from ADDR: ..."), its address and the
    // kind of refusal it tells of; false for any other line.
    static bool refusalOf(const std::string& line, std::string& address, std::string& kind);
    // For a request's log line, its address and kind, and whether it tells
    // of a refusal; false for any other line.
    static bool kindOf(const std::string& line, std::string& address, std::string& kind, bool& refusal);

private:
    struct Counted {
        std::string client;
        std::string address;
        std::string first;  // the line written, named in the summary
        int64_t since = 0;
        int64_t more = 0;
    };
    // What one client counts: its kinds, the refusals of further kinds and
    // the lines of requests served past the rate (since one instant), and
    // its lines of requests served written in the interval begun at
    // `servedSince`.
    struct Client {
        std::string address;
        size_t kinds = 0;
        int64_t others = 0, servedOthers = 0, othersSince = 0;
        int64_t served = 0, servedSince = 0;
    };
    using Clients = std::unordered_map<std::string, Client>;
    // What one sort of line (of requests served, or of refusals) may still
    // write in the interval begun at `budgetSince`, and what it did not:
    // the lines counted in all and the clients they came from (up to
    // `maxClients` of them named).
    struct Budget {
        int64_t left = 0;
        int64_t notWritten = 0;
        std::unordered_set<std::string> clients;
    };
    // Whether `line` fits its sort's budget, which it then takes from.
    bool fits(bool refusal, const std::string& line, int64_t nowMs);
    // Counts `lines` of `client` past their sort's budget.
    void countPastBudget(bool refusal, const std::string& client, int64_t lines);
    // Writes the count `line` of `lines` of `client` if it fits its sort's
    // budget, else counts them past it.
    void writeOrCount(bool refusal, const std::string& client, const std::string& line, int64_t lines,
                      int64_t nowMs, std::vector<std::string>& out);
    // Counts a line of a kind with no place left for `client`.
    void countOther(Clients::iterator client, bool refusal, int64_t nowMs);
    // Forgets `client` once it counts nothing.
    void dropIfIdle(Clients::iterator client);

    int64_t intervalMs;
    size_t kindsPerClient;
    size_t maxClients;
    size_t servedPerInterval;
    int64_t bytesPerInterval;
    std::map<std::string, Counted> counting;  // by client and kind
    std::deque<std::map<std::string, Counted>::iterator> oldestFirst;
    Clients clients;
    // The clients counting other kinds, and those whose served lines are
    // counted, in the order they began.
    std::deque<std::string> othersOldestFirst, servedOldestFirst;
    // The refusals and the lines of requests served of clients past
    // `maxClients`, counted since one instant.
    int64_t uncounted = 0, uncountedServed = 0, uncountedSince = 0;
    // The budgets of lines of requests served [0] and of refusals [1], for
    // the interval begun at `budgetSince` (none begun: `budgeting` false).
    Budget budgets[2];
    bool budgeting = false;
    int64_t budgetSince = 0;
    // The store's lines and the fill's.
    LogSourceBudget storeLines, fillLines;
};
