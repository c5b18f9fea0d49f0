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

LogSummary::LogSummary(int64_t interval, size_t kinds, size_t most)
    : intervalMs(interval), kindsPerClient(kinds < 1 ? 1 : kinds), maxClients(most < 1 ? 1 : most) {}

bool LogSummary::refusalOf(const std::string& line, std::string& address, std::string& kind) {
    const size_t from = line.find(" from ");
    if (from == std::string::npos) return false;
    const size_t addressAt = from + 6;
    const size_t colon = line.find(": ", addressAt);
    if (colon == std::string::npos || colon == addressAt) return false;
    address = line.substr(addressAt, colon - addressAt);
    if (address.find(' ') != std::string::npos) return false;
    const size_t rest = colon + 2;
    // A request served: its line is the record of it. Login and token
    // refusals are answered 200 too, as the protocol wants, and so is an
    // upload of which nothing was taken.
    if (startsWith(line, rest, "200 ") && !startsWith(line, rest, "200 code ")) {
        if (line.find("token refused", rest) == std::string::npos &&
            line.find(" replays: 0 verified", rest) == std::string::npos)
            return false;
    }
    if (startsWith(line, rest, "200 code 0 ")) return false;
    // Said when a body starts to arrive: a diagnostic, not an answer.
    if (startsWith(line, rest, "receiving ")) return false;
    // The request's id ("#ID " first) tells requests apart, never kinds.
    std::string operation = line.substr(0, from);
    if (startsWith(operation, 0, "#")) {
        const size_t space = operation.find(' ');
        operation = space == std::string::npos ? std::string() : operation.substr(space + 1);
    }
    kind = withoutNumbers(operation) + " from ADDRESS: " + withoutNumbers(line.substr(rest));
    return true;
}

std::vector<std::string> LogSummary::take(const std::string& line, int64_t nowMs) {
    std::vector<std::string> out = due(nowMs);
    std::string address, kind;
    if (!refusalOf(line, address, kind)) {
        out.push_back(line);
        return out;
    }
    // Counted by the client's key, as every bound counts it: one IPv6 host
    // picks any address of its /64, and would otherwise fill every place.
    const std::string client = clientKey(address);
    const std::string key = client + '\n' + kind;
    auto at = counting.find(key);
    if (at != counting.end()) {
        ++at->second.more;
        return out;
    }
    auto c = clients.find(client);
    if (c == clients.end()) {
        if (clients.size() >= maxClients) {
            if (uncounted++ == 0) uncountedSince = nowMs;
            return out;
        }
        c = clients.emplace(client, Client{address, 0, 0, 0}).first;
    }
    if (c->second.kinds >= kindsPerClient) {
        if (c->second.others++ == 0) {
            c->second.othersSince = nowMs;
            othersOldestFirst.push_back(client);
        }
        return out;
    }
    ++c->second.kinds;
    oldestFirst.push_back(counting.emplace(key, Counted{client, address, line, nowMs, 0}).first);
    out.push_back(line);
    return out;
}

void LogSummary::dropIfIdle(std::unordered_map<std::string, Client>::iterator c) {
    if (c->second.kinds == 0 && c->second.others == 0) clients.erase(c);
}

std::vector<std::string> LogSummary::due(int64_t nowMs) {
    std::vector<std::string> out;
    const std::string within = " within " + std::to_string(intervalMs / 1000) + " s";
    const auto ended = [&](int64_t since) { return nowMs == INT64_MAX || nowMs - since >= intervalMs; };
    // Counted in the order they began, so the first still counting ends the search.
    while (!oldestFirst.empty() && ended(oldestFirst.front()->second.since)) {
        const Counted& k = oldestFirst.front()->second;
        if (k.more > 0)
            out.push_back(k.address + ": " + std::to_string(k.more) + " more like \"" + k.first + "\"" + within);
        const auto c = clients.find(k.client);
        --c->second.kinds;
        counting.erase(oldestFirst.front());
        oldestFirst.pop_front();
        dropIfIdle(c);
    }
    while (!othersOldestFirst.empty()) {
        const auto c = clients.find(othersOldestFirst.front());
        if (!ended(c->second.othersSince)) break;
        out.push_back(c->second.address + ": " + std::to_string(c->second.others) +
                      " more refusals of other kinds" + within);
        c->second.others = 0;
        othersOldestFirst.pop_front();
        dropIfIdle(c);
    }
    if (uncounted > 0 && ended(uncountedSince)) {
        out.push_back(std::to_string(uncounted) + " refusals not written: more than " + std::to_string(maxClients) +
                      " clients refused" + within);
        uncounted = 0;
    }
    return out;
}
