#pragma once
// Bounds the lines of one writer that is no client's (the store's errors,
// the fill's lines). A failing database fails every call, and each failure
// writes a line, as fast as requests or the fill come: bounding each client
// leaves that open. So in an interval, begun by its first line, the lines of
// one source are written while they fit in `bytesPerInterval` (each counted
// with the writer's time stamp and line end); the first line of an interval
// always fits, so an operator sees a new failure at once. Past the budget
// they are only counted, and the interval ends with one line naming how
// many and the last of them: "N more store errors within 10 s, the last:
// TEXT". A line is cut to `MAX_LINE` characters, so that the budget bounds
// the bytes whatever a database says. Deterministic: the caller passes the
// time.
#include <cstdint>
#include <string>
#include <vector>

class LogSourceBudget {
public:
    // `what`: the lines, as the count names them ("store errors").
    LogSourceBudget(std::string what, int64_t intervalMs, size_t bytesPerInterval);

    // The longest line written, and the longest last line a count quotes.
    static const size_t MAX_LINE = 500;
    static const size_t MAX_QUOTED = 200;

    // The line to write now for `line` (cut to MAX_LINE), or nothing when it
    // is counted; after the count of the interval ended by `nowMs`.
    void take(const std::string& line, int64_t nowMs, std::vector<std::string>& out);
    // The count of the interval ended by `nowMs` (INT64_MAX: at the end of
    // the log), if it counted any line.
    void due(int64_t nowMs, std::vector<std::string>& out);

private:
    std::string what;
    int64_t intervalMs;
    int64_t bytesPerInterval;
    bool counting = false;  // an interval begun at `since`
    int64_t since = 0;
    int64_t left = 0;
    int64_t more = 0;
    std::string last;
};
