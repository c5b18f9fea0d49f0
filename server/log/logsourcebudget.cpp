/*
 * Lets a limited number of bytes of lines through per interval and sums up the rest in one line.
 * take() first has due() close an interval that has run out, then passes or counts its line. An
 * interval starts with a line, not by a fixed clock.
 */
#include "logsourcebudget.h"

#include <utility>

#include "logsummary.h"

namespace {

// `text` cut to `most` characters, saying so.
std::string cut(const std::string& text, size_t most) {
    if (text.size() <= most) return text;
    const std::string mark = "... (cut)";
    return text.substr(0, most - mark.size()) + mark;
}

}  // namespace

LogSourceBudget::LogSourceBudget(std::string w, int64_t interval, size_t bytes)
    : what(std::move(w)), intervalMs(interval), bytesPerInterval(static_cast<int64_t>(bytes)) {}

void LogSourceBudget::take(const std::string& line, int64_t nowMs, std::vector<std::string>& out) {
    due(nowMs, out);
    std::string text = cut(line, MAX_LINE);
    const int64_t cost = static_cast<int64_t>(text.size() + LogSummary::LINE_OVERHEAD);
    if (!counting) {
        counting = true;
        since = nowMs;
        left = bytesPerInterval;
    }
    // The first line of an interval is written whatever its length.
    if (cost <= left || left == bytesPerInterval) {
        left -= cost;
        out.push_back(std::move(text));
        return;
    }
    // Keeps shorter lines out too, once one was held back.
    left = 0;
    ++more;
    last = std::move(text);
}

void LogSourceBudget::due(int64_t nowMs, std::vector<std::string>& out) {
    // INT64_MAX closes an open interval whatever its age.
    if (!counting || (nowMs != INT64_MAX && nowMs - since < intervalMs)) return;
    if (more > 0)
        out.push_back(std::to_string(more) + " more " + what + " within " +
                      std::to_string(intervalMs / 1000) + " s, the last: " + cut(last, MAX_QUOTED));
    counting = false;
    more = 0;
    last.clear();
}
