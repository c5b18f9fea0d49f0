#include "logsummary.h"

#include <cctype>

#include "clientidentity.h"

namespace {

bool startsWith(const std::string& s, size_t at, const char* prefix) {
    return s.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The line with every word that holds a digit (times, counts, durations,
// ids) made one mark: two refusals differ in kind by their words only.
std::string withoutNumbers(const std::string& line) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (!std::isalnum(static_cast<unsigned char>(line[i]))) {
            out += line[i++];
            continue;
        }
        size_t end = i;
        bool digit = false;
        while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end]))) {
            digit = digit || std::isdigit(static_cast<unsigned char>(line[end]));
            ++end;
        }
        out += digit ? std::string("#") : line.substr(i, end - i);
        i = end;
    }
    return out;
}

}  // namespace

LogSummary::LogSummary(int64_t interval, size_t kinds, size_t most, size_t served, size_t bytes,
                       size_t sourceBytes)
    : intervalMs(interval),
      kindsPerClient(kinds < 1 ? 1 : kinds),
      maxClients(most < 1 ? 1 : most),
      servedPerInterval(served),
      bytesPerInterval(static_cast<int64_t>(bytes)),
      storeLines("store errors", interval, sourceBytes),
      fillLines("lines of the fill", interval, sourceBytes) {}

bool LogSummary::refusalOf(const std::string& line, std::string& address, std::string& kind) {
    bool refusal = false;
    return kindOf(line, address, kind, refusal) && refusal;
}

bool LogSummary::kindOf(const std::string& line, std::string& address, std::string& kind, bool& refusal) {
    const size_t from = line.find(" from ");
    if (from == std::string::npos) return false;
    const size_t addressAt = from + 6;
    const size_t colon = line.find(": ", addressAt);
    if (colon == std::string::npos || colon == addressAt) return false;
    address = line.substr(addressAt, colon - addressAt);
    if (address.find(' ') != std::string::npos) return false;
    const size_t rest = colon + 2;
    refusal = true;
    // A request served: its line is the record of it. Login and token
    // refusals are answered 200 too, as the protocol wants, and so is an
    // upload of which nothing was taken.
    if (startsWith(line, rest, "200 ") && !startsWith(line, rest, "200 code ")) {
        if (line.find("token refused", rest) == std::string::npos &&
            line.find(" replays: 0 verified", rest) == std::string::npos)
            refusal = false;
    }
    if (startsWith(line, rest, "200 code 0 ")) refusal = false;
    // An uploaded run verified: a part of a request served.
    if (startsWith(line, rest, "replay ") && line.find(" verified: ", rest) != std::string::npos) refusal = false;
    // Said when a body starts to arrive: a diagnostic, not an answer.
    if (startsWith(line, rest, "receiving ")) refusal = false;
    // The request's id ("#ID " first) tells requests apart, never kinds.
    std::string operation = line.substr(0, from);
    if (startsWith(operation, 0, "#")) {
        const size_t space = operation.find(' ');
        operation = space == std::string::npos ? std::string() : operation.substr(space + 1);
    }
    kind = withoutNumbers(operation) + " from ADDRESS: " + withoutNumbers(line.substr(rest));
    return true;
}

std::vector<std::string> LogSummary::take(const std::string& line, int64_t nowMs, Source source) {
    std::vector<std::string> out = due(nowMs);
    if (source != Source::Server) {
        (source == Source::Store ? storeLines : fillLines).take(line, nowMs, out);
        return out;
    }
    std::string address, kind;
    bool refusal = false;
    if (!kindOf(line, address, kind, refusal)) {
        out.push_back(line);
        return out;
    }
    // Counted by the client's key, as every bound counts it: one IPv6 host
    // picks any address of its /64, and would otherwise fill every place.
    const std::string client = clientKey(address);
    const std::string key = client + '\n' + kind;
    auto at = counting.find(key);
    if (at != counting.end() && refusal) {
        ++at->second.more;
        return out;
    }
    auto c = clients.find(client);
    if (c == clients.end()) {
        if (clients.size() >= maxClients) {
            if (uncounted + uncountedServed == 0) uncountedSince = nowMs;
            ++(refusal ? uncounted : uncountedServed);
            return out;
        }
        c = clients.emplace(client, Client{address}).first;
    }
    if (!refusal && c->second.served < static_cast<int64_t>(servedPerInterval)) {
        if (!fits(false, line, nowMs)) {
            countPastBudget(false, client, 1);
            dropIfIdle(c);
            return out;
        }
        if (c->second.served++ == 0) {
            c->second.servedSince = nowMs;
            servedOldestFirst.push_back(client);
        }
        out.push_back(line);
        return out;
    }
    // Past the rate, a line of a request served is only counted, in a count
    // of its own: it takes no place of a kind, which would let a client
    // asking for what it is served fill the places that name its refusals.
    if (!refusal) {
        countOther(c, false, nowMs);
        return out;
    }
    if (at != counting.end()) {
        ++at->second.more;
        return out;
    }
    if (c->second.kinds >= kindsPerClient) {
        countOther(c, refusal, nowMs);
        return out;
    }
    if (!fits(true, line, nowMs)) {
        countPastBudget(true, client, 1);
        dropIfIdle(c);
        return out;
    }
    ++c->second.kinds;
    oldestFirst.push_back(counting.emplace(key, Counted{client, address, line, nowMs, 0}).first);
    out.push_back(line);
    return out;
}

void LogSummary::countOther(Clients::iterator c, bool refusal, int64_t nowMs) {
    Client& k = c->second;
    if (k.others + k.servedOthers == 0) {
        k.othersSince = nowMs;
        othersOldestFirst.push_back(c->first);
    }
    ++(refusal ? k.others : k.servedOthers);
}

bool LogSummary::fits(bool refusal, const std::string& line, int64_t nowMs) {
    if (!budgeting) {
        budgeting = true;
        budgetSince = nowMs;
        for (Budget& b : budgets) b.left = bytesPerInterval;
    }
    Budget& b = budgets[refusal];
    const int64_t cost = static_cast<int64_t>(line.size() + LINE_OVERHEAD);
    if (b.left < cost) return false;
    b.left -= cost;
    return true;
}

void LogSummary::countPastBudget(bool refusal, const std::string& client, int64_t lines) {
    Budget& b = budgets[refusal];
    b.notWritten += lines;
    if (b.clients.size() < maxClients) b.clients.insert(client);
}

void LogSummary::dropIfIdle(Clients::iterator c) {
    const Client& k = c->second;
    if (k.kinds == 0 && k.others == 0 && k.servedOthers == 0 && k.served == 0) clients.erase(c);
}

std::vector<std::string> LogSummary::due(int64_t nowMs) {
    std::vector<std::string> out;
    storeLines.due(nowMs, out);
    fillLines.due(nowMs, out);
    const std::string within = " within " + std::to_string(intervalMs / 1000) + " s";
    const auto ended = [&](int64_t since) { return nowMs == INT64_MAX || nowMs - since >= intervalMs; };
    // Counted in the order they began, so the first still counting ends the search.
    while (!oldestFirst.empty() && ended(oldestFirst.front()->second.since)) {
        const Counted& k = oldestFirst.front()->second;
        if (k.more > 0)
            writeOrCount(
                true, k.client,
                k.address + ": " + std::to_string(k.more) + " more like \"" + k.first + "\"" + within, k.more,
                nowMs, out);
        const auto c = clients.find(k.client);
        --c->second.kinds;
        counting.erase(oldestFirst.front());
        oldestFirst.pop_front();
        dropIfIdle(c);
    }
    while (!othersOldestFirst.empty()) {
        const auto c = clients.find(othersOldestFirst.front());
        Client& k = c->second;
        if (!ended(k.othersSince)) break;
        if (k.others > 0)
            writeOrCount(
                true, c->first,
                k.address + ": " + std::to_string(k.others) + " more refusals of other kinds" + within,
                k.others, nowMs, out);
        if (k.servedOthers > 0)
            writeOrCount(
                false, c->first,
                k.address + ": " + std::to_string(k.servedOthers) + " more lines of requests served" + within,
                k.servedOthers, nowMs, out);
        k.others = k.servedOthers = 0;
        othersOldestFirst.pop_front();
        dropIfIdle(c);
    }
    while (!servedOldestFirst.empty()) {
        const auto c = clients.find(servedOldestFirst.front());
        if (!ended(c->second.servedSince)) break;
        c->second.served = 0;
        servedOldestFirst.pop_front();
        dropIfIdle(c);
    }
    if (uncounted + uncountedServed > 0 && ended(uncountedSince)) {
        const std::string past = "more than " + std::to_string(maxClients);
        if (uncounted > 0)
            out.push_back(std::to_string(uncounted) + " refusals not written: " + past + " clients refused" + within);
        if (uncountedServed > 0)
            out.push_back(std::to_string(uncountedServed) + " lines of requests served not written: " + past +
                          " clients counted" + within);
        uncounted = uncountedServed = 0;
    }
    // Last, so that the counts written above are in this interval's budget
    // (or its count) and, at the end of the log, nothing is left counting.
    if (budgeting && ended(budgetSince)) {
        const char* const sorts[] = {" more lines of requests served from ", " more refusals from "};
        for (int sort = 0; sort < 2; ++sort) {
            Budget& b = budgets[sort];
            if (b.notWritten > 0)
                out.push_back(std::to_string(b.notWritten) + sorts[sort] +
                              (b.clients.size() >= maxClients ? "at least " : "") +
                              std::to_string(b.clients.size()) + " clients" + within);
            b = Budget();
        }
        budgeting = false;
    }
    return out;
}

void LogSummary::writeOrCount(bool refusal, const std::string& client, const std::string& line, int64_t lines,
                              int64_t nowMs, std::vector<std::string>& out) {
    if (fits(refusal, line, nowMs))
        out.push_back(line);
    else
        countPastBudget(refusal, client, lines);
}
