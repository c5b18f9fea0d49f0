// The server's log: refusals summarized by kind and address, lines written by
// a thread of their own through a bounded queue that never waits, and every
// entry on one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "logsummary.h"
#include "logwriter.h"
#include "requestcontext.h"
#include "serverlog.h"

namespace {

// A request's line as the front writes it.
std::string requestLine(const std::string& op, const std::string& address, int status, const std::string& result) {
    RequestContext c;
    c.operation = op;
    c.address = address;
    c.status = status;
    c.result = result;
    return c.logLine();
}

TEST(LogSummaryTest, TellsRefusalsFromRequestsServed) {
    struct Case {
        std::string line;
        bool refusal;
    } cases[] = {
        {requestLine("(no request)", "127.0.0.5", 0, "connection closed before a request line came"), true},
        {"(no request) from 127.0.0.5: closed at once, too many connections from this address", true},
        {requestLine("SubmitReplays", "::1", 503, "busy: too many bodies being received"), true},
        {requestLine("GetScores", "10.1.2.3", 431, "headers too large"), true},
        {requestLine("RetrieveProfile", "10.1.2.3", 200, "code 2 (wrong password)"), true},
        {requestLine("RetrieveProfile", "10.1.2.3", 200, "code 4 (busy: too many logins waiting)"), true},
        {requestLine("UpdateUnlockedLevels", "10.1.2.3", 200, "token refused"), true},
        {requestLine("RetrieveProfile", "10.1.2.3", 200, "code 0 (logged in)"), false},
        {requestLine("GetScores", "10.1.2.3", 200, "3 of 5 levels with scores"), false},
        {requestLine("SubmitReplays", "10.1.2.3", 200, "40 replays: 0 verified, 40 refused"), true},
        {requestLine("SubmitReplays", "10.1.2.3", 200, "2 replays: 1 verified, 1 refused"), false},
        {"#7 SubmitReplays from 10.1.2.3: replay upload unreadable, dropped", true},
        {"#7 SubmitReplays from 10.1.2.3: replay 0123 of Ann verified: 5120 ms, 307 ticks", false},
        {"GetScores from 10.1.2.3: receiving 96 bytes", false},
        {"replay 0123 of Ann refused: too long: 1200 ticks", false},
        {"listening on 0.0.0.0 port 8080", false},
    };
    for (const Case& c : cases) {
        std::string address, kind;
        EXPECT_EQ(LogSummary::refusalOf(c.line, address, kind), c.refusal) << c.line;
    }
    // The kind is the words: counts, times and durations do not make another.
    std::string a1, k1, a2, k2;
    ASSERT_TRUE(LogSummary::refusalOf(requestLine("(no request)", "::1", 0, "headers not complete within 10 s"), a1, k1));
    ASSERT_TRUE(LogSummary::refusalOf("(no request) from ::1: headers not complete within 12 s, 10003 ms", a2, k2));
    EXPECT_EQ(a1, "::1");
    EXPECT_EQ(k1, k2);
    // Nor does the request's id, whatever letters it holds.
    std::string a3, k3, a4, k4;
    ASSERT_TRUE(LogSummary::refusalOf("#a GetScores from ::1: 431 headers too large, 0 ms", a3, k3));
    ASSERT_TRUE(LogSummary::refusalOf("#zq GetScores from ::1: 431 headers too large, 0 ms", a4, k4));
    EXPECT_EQ(k3, k4);
}

// Requests served past the rate are counted apart from the client's kinds
// of refusal: a client that first asks for many kinds of request it is
// served cannot fill the places that name its refusals, and so hide them.
TEST(LogSummaryTest, RequestsServedPastTheRateTakeNoPlaceOfARefusalsKind) {
    LogSummary summary(10000, 2, 4096, 1);
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    const char* const served[] = {"GetScores", "GetReplays", "GetNeededReplays", "RetrieveProfile"};
    int64_t ms = 0;
    for (int round = 0; round < 3; ++round)
        for (const char* op : served) take(requestLine(op, "127.0.0.5", 200, "code 0 (logged in)"), ms++);
    EXPECT_EQ(written.size(), 1u) << "the first served line only, at a rate of one";
    const std::string refusal = requestLine("GetScores", "127.0.0.5", 413, "body too large");
    take(refusal, ms++);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.back(), refusal) << "the refusal's kind is named";
    written.clear();
    for (const std::string& l : summary.due(INT64_MAX)) written.push_back(l);
    EXPECT_EQ(written, std::vector<std::string>{"127.0.0.5: 11 more lines of requests served within 10 s"});
}

TEST(LogSummaryTest, OneKindFromOneAddressIsWrittenOnceAnIntervalWithACountOfTheRest) {
    LogSummary summary(10000, 3);
    const std::string idle = "(no request) from 127.0.0.5: connection closed before a request line came, 0 ms";
    const std::string idleSlow = "(no request) from 127.0.0.5: connection closed before a request line came, 7 ms";
    const std::string otherAddress = "(no request) from 127.0.0.6: connection closed before a request line came, 0 ms";
    const std::string otherKind = "GetScores from 127.0.0.5: 413 body too large, 0 ms";
    const std::string served = "GetScores from 127.0.0.5: 200 0 of 1 levels with scores, 1 ms";
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    for (int i = 0; i < 1000; ++i) take(i % 2 ? idle : idleSlow, i);
    take(otherAddress, 1000);
    take(otherKind, 1001);
    take(served, 1002);
    take(served, 1003);
    EXPECT_EQ(written, (std::vector<std::string>{idleSlow, otherAddress, otherKind, served, served}));
    // A third kind from the address, then a fourth and fifth while three
    // of its own are counted: those are counted with its other kinds only.
    const std::string third = "GetScores from 127.0.0.5: 400 malformed, 0 ms";
    take(third, 1004);
    take("GetReplays from 127.0.0.5: 400 malformed, 0 ms", 1005);
    take("GetNeededReplays from 127.0.0.5: 400 malformed, 0 ms", 1006);
    EXPECT_EQ(written, (std::vector<std::string>{idleSlow, otherAddress, otherKind, served, served, third}));
    // The interval ends with the counts; the next refusal starts another.
    written.clear();
    take(idle, 10000);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], "127.0.0.5: 999 more like \"" + idleSlow + "\" within 10 s");
    EXPECT_EQ(written[1], idle);
    written.clear();
    for (const std::string& l : summary.due(INT64_MAX)) written.push_back(l);
    EXPECT_EQ(written, (std::vector<std::string>{"127.0.0.5: 2 more refusals of other kinds within 10 s"}))
        << "a kind written once and never again has no count to write";
}

// One client's many kinds of refusal (its lines can name what it likes)
// take its own places only: another client's refusal is still written, and
// past the clients counted at once, the rest are counted in all.
TEST(LogSummaryTest, OneClientsKindsNeverHideAnothers) {
    LogSummary summary;
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    std::string word = "aaaa";
    for (int i = 0; i < 5000; ++i) {
        for (size_t at = 0; at < word.size() && ++word[at] > 'z'; ++at) word[at] = 'a';
        take("SubmitReplays from 127.0.0.5: replay of " + word + " refused: unreadable", 1);
    }
    const size_t flooded = written.size();
    EXPECT_LT(flooded, 100u);
    const std::string other = "GetScores from 127.0.0.6: 400 malformed, 0 ms";
    take(other, 2);
    ASSERT_EQ(written.size(), flooded + 1) << "the other client's refusal was hidden";
    EXPECT_EQ(written.back(), other);

    LogSummary few(10000, 2, 2);
    written.clear();
    for (int i = 1; i <= 3; ++i) {
        const std::string line = "GetScores from 127.0.1." + std::to_string(i) + ": 400 malformed, 0 ms";
        for (const std::string& l : few.take(line, i)) written.push_back(l);
    }
    for (const std::string& l : few.due(INT64_MAX)) written.push_back(l);
    EXPECT_EQ(written, (std::vector<std::string>{"GetScores from 127.0.1.1: 400 malformed, 0 ms",
                                                 "GetScores from 127.0.1.2: 400 malformed, 0 ms",
                                                 "1 refusals not written: more than 2 clients refused within 10 s"}));
}

// Once its interval's summary is written, a client's count of other kinds
// starts again: the client is forgotten when it counts nothing else (its
// place goes to the next client), and its next other kinds are counted and
// summarized anew. Never reset, every client that once counted other kinds
// kept its place for good, and past the clients counted at once every new
// client's refusals went unwritten.
TEST(LogSummaryTest, AClientsOtherKindsAreCountedAnewEachIntervalAndItsPlaceGoesBack) {
    LogSummary summary(10000, 1, 2);
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    const std::string first = "GetScores from 127.0.1.1: 400 malformed, 0 ms";
    take(first, 0);
    take("GetReplays from 127.0.1.1: 400 malformed, 0 ms", 1);
    for (const std::string& l : summary.due(20000)) written.push_back(l);
    EXPECT_EQ(written, (std::vector<std::string>{first, "127.0.1.1: 1 more refusals of other kinds within 10 s"}));

    // Two new clients: both have a place.
    written.clear();
    const std::string second = "GetScores from 127.0.1.2: 400 malformed, 0 ms";
    const std::string third = "GetScores from 127.0.1.3: 400 malformed, 0 ms";
    take(second, 20001);
    take(third, 20002);
    EXPECT_EQ(written, (std::vector<std::string>{second, third})) << "the first client was never forgotten";

    // The first client again, once the others' intervals have ended too:
    // its other kinds are counted and summarized as in its first interval.
    written.clear();
    take(first, 40000);
    take("GetNeededReplays from 127.0.1.1: 400 malformed, 0 ms", 40001);
    for (const std::string& l : summary.due(INT64_MAX)) written.push_back(l);
    EXPECT_EQ(written, (std::vector<std::string>{first, "127.0.1.1: 1 more refusals of other kinds within 10 s"}));
}

// One host asking as fast as it can for a minute (a request a millisecond,
// each with the diagnostic said as its body arrives and a run verified under
// a name of its choosing) writes a bounded number of lines, and every line
// not written is in a count; a player's requests beside it are all written.
TEST(LogSummaryTest, OneClientsServedRequestsWriteABoundedNumberOfLinesAMinute) {
    LogSummary summary;
    const std::string host = "127.0.0.5", player = "127.0.0.6";
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    const int64_t minute = 60000;
    int64_t hostLines = 0;
    int playerLines = 0;
    for (int64_t ms = 0; ms < minute; ++ms) {
        take("GetScores from " + host + ": receiving 40 bytes", ms);
        take(requestLine("GetScores", host, 200, "3 of 5 levels with scores"), ms);
        take("#x SubmitReplays from " + host + ": replay 0123 of p" + std::to_string(ms % 50) +
                 " verified: 5120 ms, 307 ticks",
             ms);
        hostLines += 3;
        if (ms % 2000 == 0) {
            take(requestLine("GetScores", player, 200, "3 of 5 levels with scores"), ms);
            ++playerLines;
        }
    }
    for (const std::string& l : summary.due(INT64_MAX)) written.push_back(l);
    int64_t hostOwn = 0, hostSummaries = 0, hostCounted = 0;
    int playerWritten = 0;
    for (const std::string& l : written) {
        if (l.compare(0, host.size() + 2, host + ": ") == 0) {
            ++hostSummaries;
            hostCounted += std::stoll(l.substr(host.size() + 2));
        }
        hostOwn += l.find(" from " + host + ": ") != std::string::npos && l.compare(0, host.size(), host) != 0;
        playerWritten += l.find(" from " + player + ": ") != std::string::npos;
    }
    // A line of each request served up to 30 an interval, a first line and a
    // count for each of 8 kinds' places, two counts of the other kinds; six
    // intervals a minute, and the counts still running at its end.
    EXPECT_LE(hostOwn + hostSummaries, 6 * (30 + 2 * 8 + 2) + 2 * 8 + 2);
    EXPECT_EQ(hostOwn + hostCounted, hostLines) << "a line neither written nor counted";
    EXPECT_EQ(playerWritten, playerLines);
}

// A client's lines of requests served start over only as its interval ends,
// ten seconds after the first of them: not when its counts are written, when
// a refusal's interval ends, nor when it is forgotten between intervals.
// A count started over early let a client write past its rate.
TEST(LogSummaryTest, AClientsServedLinesStartOverOnlyAsItsIntervalEnds) {
    LogSummary summary(10000, 8, 4096, 3);
    const std::string served = "GetScores from 127.0.0.5: 200 3 of 5 levels with scores, 1 ms";
    const std::string refusal = "GetScores from 127.0.0.5: 400 malformed, 0 ms";
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    for (int64_t ms : {0, 1, 2, 3}) take(served, ms);
    take(refusal, 4);
    take(refusal, 5);
    for (int64_t ms : {5000, 9999, 10000, 10001, 10002, 10003, 10004, 10005, 19999, 20000}) take(served, ms);
    for (const std::string& l : summary.due(INT64_MAX)) written.push_back(l);
    EXPECT_EQ(written, (std::vector<std::string>{
                           served,
                           served,
                           served,
                           refusal,
                           // 10000: the interval begun at 0 has ended.
                           served,
                           served,
                           served,
                           // 10003: the count begun at 3 (3, 5000, 9999).
                           "127.0.0.5: 3 more lines of requests served within 10 s",
                           // 10004: the refusal's count begun at 4.
                           "127.0.0.5: 1 more like \"" + refusal + "\" within 10 s",
                           // 20000: the interval begun at 10000 has ended.
                           served,
                           // 10003, 10004, 10005 and 19999.
                           "127.0.0.5: 4 more lines of requests served within 10 s",
                       }));
}

// Past its budget in an interval, a sort of line is counted across clients,
// and the interval ends with one count for each sort; the two budgets are
// apart, and the next interval writes again.
TEST(LogSummaryTest, PastItsBudgetASortIsCountedAcrossClients) {
    // Room for two lines of each sort: 83 bytes a line served, 67 a refusal.
    LogSummary summary(10000, 8, 4096, 30, 170);
    const auto served = [](int host) {
        return "GetScores from 127.0.2." + std::to_string(host) + ": 200 1 of 1 levels with scores, 2 ms";
    };
    const auto refused = [](int host) {
        return "GetScores from 127.0.2." + std::to_string(host) + ": 400 malformed, 0 ms";
    };
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    for (int host = 1; host <= 4; ++host) take(served(host), host - 1);
    take(refused(5), 4);
    take(refused(6), 5);
    take(refused(7), 6);
    take(served(1), 7);
    for (const std::string& l : summary.due(10000)) written.push_back(l);
    take(served(3), 10001);
    EXPECT_EQ(written, (std::vector<std::string>{served(1), served(2), refused(5), refused(6),
                                                 "3 more lines of requests served from 3 clients within 10 s",
                                                 "1 more refusals from 1 clients within 10 s", served(3)}));
}

// The lines written of the log `written` in bytes, each with the writer's
// time stamp and line end (22 bytes), and how many lines each stands for
// (itself, or the count it says).
struct LogTally {
    int64_t bytes = 0, lines = 0;
    void add(const std::string& line) {
        bytes += static_cast<int64_t>(line.size()) + 22;
        const size_t more = line.find(" more ");
        if (line.find(" not written: ") != std::string::npos) {
            lines += std::stoll(line);
        } else if (more != std::string::npos && line.find(" from ") > more) {
            // "ADDRESS: N more ..." or "N more ... from M clients ...".
            const size_t number = line.rfind(' ', more - 1);
            lines += std::stoll(line.substr(number == std::string::npos ? 0 : number + 1));
        } else {
            ++lines;
        }
    }
};

// Whatever the number of clients, what their requests served and their
// refusals write is bounded in all: 100 or 300 clients, each within its own
// rate, for a minute write under 100 KB, every line written or counted, and
// a flood of one sort leaves the lines of the other sort written. So does
// everything at once, with a store failing every call and the fill saying so.
TEST(LogSummaryTest, ManyClientsWriteABoundedLogInAll) {
    enum Flood { Served, Refused, Both, All };
    struct Case {
        const char* name;
        Flood flood;
        int clients;
    } cases[] = {
        {"served, 100 clients", Served, 100},
        {"served, 300 clients", Served, 300},
        {"refused, 300 clients", Refused, 300},
        {"both, 300 clients", Both, 300},
        {"all, 300 clients, the store and the fill", All, 300},
    };
    for (const Case& c : cases) {
        LogSummary summary;
        LogTally tally;
        int64_t logged = 0;
        std::vector<std::string> probes;
        auto take = [&](const std::string& line, int64_t ms, LogSummary::Source source = LogSummary::Source::Server) {
            for (const std::string& l : summary.take(line, ms, source)) {
                tally.add(l);
                if (l.find(" from 127.1.0.1: ") != std::string::npos) probes.push_back(l);
            }
        };
        auto address = [](int i) {
            return "127.0." + std::to_string(i / 250) + "." + std::to_string(2 + i % 250);
        };
        // Each client every 2 s: well within its own rate of lines served.
        for (int64_t ms = 0; ms < 60000; ms += 2000) {
            for (int i = 0; i < c.clients; ++i) {
                const std::string from = " from " + address(i) + ": ";
                if (c.flood != Refused)
                    take("#q" + std::to_string(ms) + " GetScores" + from +
                             "200 50 of 50 levels with scores, 3 ms",
                         ms);
                if (c.flood != Served) {
                    take("(no request)" + from + "connection closed before a request line came, 0 ms", ms);
                    take("#r SubmitReplays" + from + "replay 0123 of P" + std::to_string(ms % 7) +
                             " refused: a copy of a run another player holds (OWN, replay 4567)",
                         ms);
                }
                logged += (c.flood != Refused) + 2 * (c.flood != Served);
                if (c.flood == All) {
                    take("postgresql: could not extend file base/16384/2619: No space left on device (53100)", ms,
                         LogSummary::Source::Store);
                    take("the fill pauses: a store call failed (it goes on after the pause)", ms,
                         LogSummary::Source::Fill);
                    logged += 2;
                }
            }
            // Another client, once in a while: what it is refused (during a
            // flood of requests served) or served (during a flood of refusals).
            if (ms % 10000 == 4000 && c.flood != Both) {
                take(c.flood == Served ? "GetScores from 127.1.0.1: 413 body too large, 0 ms"
                                       : "GetScores from 127.1.0.1: 200 1 of 1 levels with scores, 2 ms",
                     ms);
                ++logged;
            }
        }
        for (const std::string& l : summary.due(INT64_MAX)) tally.add(l);
        EXPECT_LE(tally.bytes, 100000) << c.name;
        EXPECT_EQ(tally.lines, logged) << c.name << ": a line neither written nor counted";
        if (c.flood < Both) EXPECT_EQ(probes.size(), 6u) << c.name << ": the other sort's lines were hidden";
    }
}

// A failing database fails every call, each a line of the store's (and, on
// a fill, of the fill's): each of the two takes at most 1,000 bytes of the
// log in ten seconds, its first line of an interval written as it comes,
// past that counted in one line that quotes the last. Whatever the flood:
// 100 lines a second for a minute, each line written or counted, and the
// other writers' lines (a client's refusal, the other source's first line)
// written beside it.
TEST(LogSummaryTest, TheStoresAndTheFillsLinesEachTakeABoundedShareOfTheLog) {
    struct Case {
        LogSummary::Source source;
        LogSummary::Source other;
        const char* line;
        const char* counted;
    } cases[] = {
        {LogSummary::Source::Store, LogSummary::Source::Fill, "postgresql: could not write block 77 (53100)",
         " more store errors within 10 s, the last: postgresql: could not write block "},
        {LogSummary::Source::Fill, LogSummary::Source::Store, "the fill pauses: a store call failed (it goes on)",
         " more lines of the fill within 10 s, the last: the fill pauses: "},
    };
    for (const Case& c : cases) {
        LogSummary summary;
        std::vector<std::string> written;
        int64_t bytes[6] = {};  // of the flood's lines, by interval
        int64_t accounted = 0;
        auto take = [&](const std::string& line, int64_t ms, LogSummary::Source source) {
            for (const std::string& l : summary.take(line, ms, source)) written.push_back(l);
        };
        auto tally = [&](size_t from, int64_t ms) {
            for (size_t i = from; i < written.size(); ++i) {
                const std::string& l = written[i];
                const size_t more = l.find(c.counted);
                if (more != std::string::npos) {
                    accounted += std::stoll(l);
                } else if (l.find(c.line) == 0) {
                    ++accounted;
                } else {
                    continue;
                }
                bytes[std::min<int64_t>(ms / 10000, 5)] += static_cast<int64_t>(l.size()) + 22;
            }
        };
        const int lines = 6000;
        for (int i = 0; i < lines; ++i) {
            const int64_t ms = i * 10;
            const size_t from = written.size();
            take(std::string(c.line) + " #" + std::to_string(i), ms, c.source);
            tally(from, ms);
            if (i == 0) EXPECT_EQ(written.back(), std::string(c.line) + " #0") << "the first, as it comes";
            if (i == 2500) {
                take("GetScores from 127.0.0.5: 413 body too large, 0 ms", ms, LogSummary::Source::Server);
                EXPECT_EQ(written.back(), "GetScores from 127.0.0.5: 413 body too large, 0 ms");
                take("sqlite: disk I/O error (code 10, in COMMIT)", ms, c.other);
                EXPECT_EQ(written.back(), "sqlite: disk I/O error (code 10, in COMMIT)");
            }
        }
        const size_t from = written.size();
        for (const std::string& l : summary.due(INT64_MAX)) written.push_back(l);
        tally(from, 59999);
        EXPECT_EQ(accounted, lines) << c.line << ": a line neither written nor counted";
        for (int64_t b : bytes) EXPECT_LE(b, 1000 + 300) << c.line;
        EXPECT_NE(written.back().find(std::string(c.counted)), std::string::npos) << written.back();
        EXPECT_NE(written.back().find(" #5999"), std::string::npos) << "the last quoted: " << written.back();
    }
    // A line as long as a database may say is cut, and so is the quote.
    LogSummary summary;
    const std::string longLine = "postgresql: " + std::string(5000, 'x');
    const std::vector<std::string> first = summary.take(longLine, 0, LogSummary::Source::Store);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 500u);
    EXPECT_EQ(first[0].compare(first[0].size() - 9, 9, "... (cut)"), 0) << first[0];
    for (int i = 0; i < 5; ++i) summary.take(longLine, 1, LogSummary::Source::Store);
    const std::vector<std::string> count = summary.due(10000);
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].compare(0, 47, "5 more store errors within 10 s, the last: post"), 0) << count[0];
    EXPECT_LT(count[0].size(), 300u);
}

// The read end of a pipe, read as a test reads the log.
class Pipe {
public:
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        in = fds[0];
        out = fds[1];
    }
    ~Pipe() {
        close(in);
        if (out >= 0) close(out);
    }
    // What the pipe holds now and until `ms` pass with nothing more.
    std::string read(int ms = 2000) {
        std::string got;
        char buf[65536];
        pollfd p{in, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    int in = -1, out = -1;
};

// Reads the pipe while the writer still has lines to write (the output takes
// them again); false when it still had some after 60 s.
bool readUntilDrained(LogWriter& writer, Pipe& output, std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool drained = false;
    while (!drained && std::chrono::steady_clock::now() < deadline) {
        text += output.read(100);
        drained = writer.flush(std::chrono::milliseconds(0));
    }
    return drained;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

TEST(LogWriterTest, AStalledOutputNeverHoldsUpTheLoggerAndWhatIsDroppedIsSaid) {
    Pipe output;
    // The smallest pipe the system makes: a few lines fill it.
    fcntl(output.out, F_SETPIPE_SZ, 4096);
    const size_t queueBytes = 64 * 1024;
    {
        LogWriter writer(output.out, queueBytes);
        // Nobody reads: far more than the pipe and the queue hold is logged,
        // and logging returns every time (a blocked call would hang here).
        const std::string line(200, 'x');
        const int logged = 5000;
        for (int i = 0; i < logged; ++i) writer.log("line " + std::to_string(i) + " " + line);
        EXPECT_FALSE(writer.flush(std::chrono::milliseconds(0))) << "the output is stalled";
        // The output takes lines again: what was kept is written, and a line
        // says how many were dropped.
        std::string text;
        std::vector<std::string> lines;
        ASSERT_TRUE(readUntilDrained(writer, output, text));
        text += output.read(0);
        lines = linesOf(text);
        // The drops are said before the lines written after them (once or
        // more, as the writer took lines while they were logged).
        long kept = 0, dropped = 0;
        std::string firstKept;
        for (const std::string& l : lines) {
            if (l.find(" log lines dropped: the output did not take them as fast as they came") != std::string::npos) {
                dropped += std::atol(l.c_str() + 21);
            } else {
                if (kept++ == 0) firstKept = l;
            }
        }
        EXPECT_GT(dropped, 0) << text.substr(0, 400);
        EXPECT_EQ(kept + dropped, logged) << "each line written or counted";
        EXPECT_LT(static_cast<size_t>(kept) * line.size(), 2 * queueBytes + 4096) << "no more kept than the queue holds";
        EXPECT_EQ(firstKept.substr(20), " line 0 " + line) << "the oldest kept, the newest dropped";
    }
}

// A flood of one refusal from one address while the output is stalled takes
// one place in the queue (its first line, then a count), not the places of
// the lines after it.
TEST(LogWriterTest, AFloodOfRefusalsLeavesRoomForTheOtherLinesWhileTheOutputIsStalled) {
    Pipe output;
    fcntl(output.out, F_SETPIPE_SZ, 4096);
    const size_t queueBytes = 64 * 1024;
    std::string text;
    {
        LogWriter writer(output.out, queueBytes);
        const int flood = 20000;
        for (int i = 0; i < flood; ++i)
            writer.log("(no request) from 127.0.0.5: closed at once, too many connections from this address");
        writer.log("#q GetScores from 127.0.0.1: 200 50 of 50 levels with scores, 3 ms");
        ASSERT_TRUE(readUntilDrained(writer, output, text));
    }
    text += output.read(0);
    EXPECT_NE(text.find("#q GetScores from 127.0.0.1: 200 50 of 50 levels with scores, 3 ms"), std::string::npos)
        << text.substr(0, 400);
    EXPECT_EQ(text.find("log lines dropped"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("127.0.0.5: 19999 more like"), std::string::npos) << text.substr(0, 400);
}

TEST(LogWriterTest, EveryEntryIsOneStampedLine) {
    EXPECT_EQ(serverLogOneLine("postgresql: ERROR: x\nDETAIL: y\r\n"), "postgresql: ERROR: x\\nDETAIL: y\\r\\n");
    EXPECT_EQ(serverLogOneLine("plain"), "plain");
    Pipe output;
    {
        LogWriter writer(output.out, 1 << 20);
        writer.log(serverLogOneLine("sqlite: disk I/O error\nwhile writing"));
        writer.log("listening on 127.0.0.1 port 9");
        ASSERT_TRUE(writer.flush(std::chrono::seconds(20)));
    }
    const std::vector<std::string> lines = linesOf(output.read(0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(20), " sqlite: disk I/O error\\nwhile writing");
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0][19], 'Z');
}

}  // namespace

// One IPv6 host may use every address of its /64: its refusals are one
// client's, and leave the places of the others' kinds free.
TEST(LogSummaryTest, AnIpv6HostsAddressesAreOneClient) {
    LogSummary summary(10000, 3);
    std::vector<std::string> written;
    auto take = [&](const std::string& line, int64_t ms) {
        for (const std::string& l : summary.take(line, ms)) written.push_back(l);
    };
    for (int i = 1; i <= 50; ++i)
        take("(no request) from 2001:db8:1:2::" + std::to_string(i) + ": connection closed before a request line came, 0 ms",
             i);
    const std::string other = "(no request) from 127.0.0.9: connection closed before a request line came, 0 ms";
    take(other, 100);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.back(), other);
}
