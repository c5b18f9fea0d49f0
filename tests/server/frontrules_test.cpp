// The front's rules, each a small piece of its own: what a request's head must
// be, who the client is, how long a body may take, which errors of accept()
// the server lives through, how many connections it may hold, and whose job
// a free thread of a lane takes.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "acceptfaults.h"
#include "bodypacing.h"
#include "clientidentity.h"
#include "connectioncapacity.h"
#include "requestrules.h"
#include "turnchoice.h"

namespace {

// Calls each rule directly with plain values, without a socket or a running server. Most tests
// walk a table of cases through one function and stream the row's label or inputs into the
// expectation, so that a failure names its row. Times are offsets from one captured instant, so
// deadlines compare exactly and nothing sleeps. The pacing test feeds arrivals in time order to a
// fresh object for each row, and the turn test counts how many candidates the rule asks for. The
// machine's own descriptor limit and memory are read live, so there just a relation is checked.
const std::string ROOT = "/vaultwing/vaultwingservice.asmx/";

TEST(RequestRules, TheHeadDecidesBeforeAnyBodyIsRead) {
    // The bound depends on the operation, so a length can be judged only once the path has named
    // one. A length equal to the bound passes, as 100 and 1000 do below, while 101 against 100
    // gives 413.
    auto maxBody = [](Operation op) -> size_t { return op == Operation::SubmitReplays ? 1000 : 100; };
    struct Case {
        const char* what;
        // In the order of the braces: method, target, how many length fields came, the length as
        // text, and whether the body is chunked.
        RequestHead head;
        int status;
        // Refusals with 405, 411 and 413 still name the operation. It is Unknown where the target
        // matches none, and since the match is exact, a query after the name ends there too.
        Operation op;
        // The digits are counted, leading zeros included: 000000000008 has twelve and reads as 8,
        // while the same value in thirteen digits is a 411.
        size_t length;
    } cases[] = {
        {"a GET", {"GET", ROOT + "GetScores", 1, "100", false}, 0, Operation::GetScores, 100},
        {"a POST", {"POST", ROOT + "SubmitReplays", 1, "1000", false}, 0, Operation::SubmitReplays, 1000},
        {"an empty body", {"GET", ROOT + "GetReplays", 1, "0", false}, 0, Operation::GetReplays, 0},
        {"another method", {"PUT", ROOT + "GetScores", 1, "8", false}, 405, Operation::GetScores, 0},
        {"a method in other case", {"get", ROOT + "GetScores", 1, "8", false}, 405, Operation::GetScores, 0},
        {"another path", {"GET", "/index.html", 1, "8", false}, 404, Operation::Unknown, 0},
        {"the root alone", {"GET", ROOT, 1, "8", false}, 404, Operation::Unknown, 0},
        {"an unknown operation", {"GET", ROOT + "DropTables", 1, "8", false}, 404, Operation::Unknown, 0},
        {"a query after the operation", {"GET", ROOT + "GetScores?x=1", 1, "8", false}, 404, Operation::Unknown, 0},
        {"no length", {"GET", ROOT + "GetScores", 0, "", false}, 411, Operation::GetScores, 0},
        {"two lengths", {"GET", ROOT + "GetScores", 2, "", false}, 411, Operation::GetScores, 0},
        {"a chunked body", {"POST", ROOT + "GetScores", 1, "8", true}, 411, Operation::GetScores, 0},
        {"a signed length", {"GET", ROOT + "GetScores", 1, "+8", false}, 411, Operation::GetScores, 0},
        {"a length with a space", {"GET", ROOT + "GetScores", 1, "8 ", false}, 411, Operation::GetScores, 0},
        {"13 digits", {"GET", ROOT + "GetScores", 1, "0000000000008", false}, 411, Operation::GetScores, 0},
        {"12 digits", {"GET", ROOT + "GetScores", 1, "000000000008", false}, 0, Operation::GetScores, 8},
        {"one byte past the bound", {"GET", ROOT + "GetScores", 1, "101", false}, 413, Operation::GetScores, 0},
        {"a login's bound is its own", {"GET", ROOT + "CreateProfile", 1, "101", false}, 413,
         Operation::CreateProfile, 0},
    };
    for (const Case& c : cases) {
        const RequestVerdict v = judgeRequest(c.head, maxBody);
        EXPECT_EQ(v.status, c.status) << c.what;
        EXPECT_EQ(v.op, c.op) << c.what;
        // A refused head promises nothing about its length, so the zeros in those rows are only
        // fillers.
        if (c.status == 0) EXPECT_EQ(v.length, c.length) << c.what;
    }
}

// The key keeps the first four groups of an IPv6 address. One network commonly owns a whole /64,
// so counting single addresses would let it start afresh with each of them. Text that does not
// parse is its own key.
TEST(ClientIdentity, BoundsCountIPv4ByAddressAndIPv6ByItsSlash64) {
    struct Case {
        const char* address;
        const char* key;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        // A dual-stack socket shows IPv4 clients this way: still their IPv4.
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases) EXPECT_EQ(clientKey(c.address), c.key) << c.address;
}

// The last entry of the forwarded list counts, because a proxy appends the peer it saw and
// whatever stands before may be the client's own text. If that last entry is no address, the peer
// is used; the search does not go on to the left.
TEST(ClientIdentity, OnlyTheTrustedProxyNamesTheClient) {
    struct Case {
        const char* peer;
        const char* forwarded;
        const char* proxy;
        // A forwarded address comes back in its normal form, so 2001:DB8::1 turns into lower case.
        // A peer that is not the proxy stays as it was written, even as ::ffff:10.0.0.2.
        const char* client;
    } cases[] = {
        {"10.0.0.1", "198.51.100.1, 203.0.113.7", "10.0.0.1", "203.0.113.7"},
        {"10.0.0.1", " 203.0.113.7 ", "10.0.0.1", "203.0.113.7"},
        {"10.0.0.1", "2001:DB8::1", "10.0.0.1", "2001:db8::1"},
        {"10.0.0.1", "", "10.0.0.1", "10.0.0.1"},
        {"10.0.0.1", "203.0.113.7, not an address", "10.0.0.1", "10.0.0.1"},
        {"10.0.0.1", "203.0.113.7,", "10.0.0.1", "10.0.0.1"},
        {"10.0.0.2", "203.0.113.7", "10.0.0.1", "10.0.0.2"},
        {"10.0.0.1", "203.0.113.7", "", "10.0.0.1"},
        // The proxy is an address, not a text: an IPv4 proxy reaching a
        // dual-stack socket, and an IPv6 one written another way, are it.
        {"::ffff:10.0.0.1", "203.0.113.7", "10.0.0.1", "203.0.113.7"},
        {"10.0.0.1", "203.0.113.7", "::ffff:10.0.0.1", "203.0.113.7"},
        {"2001:db8::5", "203.0.113.7", "2001:DB8:0:0::5", "203.0.113.7"},
        {"::ffff:10.0.0.2", "203.0.113.7", "10.0.0.1", "::ffff:10.0.0.2"},
        {"2001:db8::6", "203.0.113.7", "2001:db8::5", "2001:db8::6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientAddress(c.peer, c.forwarded, c.proxy), c.client) << c.peer << " / " << c.forwarded;
}

TEST(BodyPacing, TheEarliestDeadlineCutsAndSaysWhich) {
    using Clock = BodyPacing::Clock;
    using std::chrono::milliseconds;
    const Clock::time_point t0 = Clock::now();
    BodyPacingRules rules;
    // Three deadlines compete and the earliest wins: the whole time from the start, the silence
    // from the last arrival, and the grace plus the bytes so far divided by the least rate. In the
    // slow row 4000 bytes give 10 s + 4 s = 14 s, ahead of the silence at 19 s and the whole time
    // at 60 s.
    rules.wholeSeconds = 60;
    rules.graceSeconds = 10;
    rules.minBytesPerSecond = 1000;
    rules.silenceSeconds = 5;
    struct Arrival {
        int atMs;
        size_t bytes;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        int deadlineMs;
        BodyPacing::Cut cut;
    } cases[] = {
        {"nothing at all: silent first", {}, 5000, BodyPacing::Cut::Silent},
        // Fast up to its last bytes and then held: the average would allow
        // it for minutes, the silence does not.
        {"a burst then held", {{100, 100000}}, 5100, BodyPacing::Cut::Silent},
        {"steady but too slow", {{4000, 1000}, {8000, 1000}, {11000, 1000}, {14000, 1000}}, 14000,
         BodyPacing::Cut::TooSlow},
        {"steady enough until the whole time",
         {{4000, 20000}, {8000, 20000}, {12000, 20000}, {16000, 20000}, {20000, 20000}, {24000, 20000},
          {28000, 20000}, {32000, 20000}, {36000, 20000}, {40000, 20000}, {44000, 20000}, {48000, 20000},
          {52000, 20000}, {56000, 20000}, {59000, 20000}},
         60000, BodyPacing::Cut::Whole},
    };
    for (const Case& c : cases) {
        BodyPacing p(rules, t0);
        for (const Arrival& a : c.arrivals) p.arrived(a.bytes, t0 + milliseconds(a.atMs));
        EXPECT_EQ(p.deadline(), t0 + milliseconds(c.deadlineMs)) << c.what;
        // The deadline itself already cuts; one millisecond earlier does not.
        EXPECT_EQ(p.cutAt(p.deadline() - milliseconds(1)), BodyPacing::Cut::None) << c.what;
        EXPECT_EQ(p.cutAt(p.deadline()), c.cut) << c.what;
    }
    // A stop brings the deadline forward, never back.
    BodyPacing p(rules, t0);
    p.stopBy(t0 + milliseconds(3000));
    p.stopBy(t0 + milliseconds(4000));
    // The byte moves the silence to 7000 ms and the rate's deadline to 10001 ms, yet the earlier
    // of the two stops still holds.
    p.arrived(1, t0 + milliseconds(2000));
    EXPECT_EQ(p.deadline(), t0 + milliseconds(3000));
    EXPECT_EQ(p.cutAt(t0 + milliseconds(3000)), BodyPacing::Cut::Stopping);
    // No least rate: only the silence and the whole time.
    rules.minBytesPerSecond = 0;
    BodyPacing free(rules, t0);
    free.arrived(1, t0 + milliseconds(4000));
    // 4000 ms for the last arrival plus 5000 ms of silence, far ahead of the whole time.
    EXPECT_EQ(free.deadline(), t0 + milliseconds(9000));
}

TEST(AcceptFaults, ErrorsOfOnePendingConnectionNeverEndTheServer) {
    // Linux reports network errors already pending on a new connection as errors of accept()
    // itself. They say nothing about the listening socket, so the next call can succeed at once.
    for (int e : {ECONNABORTED, ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH, EOPNOTSUPP,
                  ENETUNREACH, EPERM, ETIMEDOUT, EINTR, EAGAIN})
        EXPECT_EQ(classifyAcceptError(e), AcceptFault::RetryNow) << e;
    // Descriptors or memory have run out, and an immediate retry would most likely fail the same
    // way and spin. The pause gives connections time to end.
    for (int e : {EMFILE, ENFILE, ENOBUFS, ENOMEM}) EXPECT_EQ(classifyAcceptError(e), AcceptFault::RetryAfterPause) << e;
    // The listening socket itself is gone.
    for (int e : {EBADF, EINVAL, ENOTSOCK, EFAULT}) EXPECT_EQ(classifyAcceptError(e), AcceptFault::Fatal) << e;
}

// The result is the smaller of descriptors less reserved and memory divided by the cost of a
// connection, but at least 1. The first row has 1024 - 100 = 924 against 26843 from memory. With
// 50 descriptors and 100 reserved, a plain unsigned subtraction would wrap to a huge count.
TEST(ConnectionCapacity, WhatBothTheDescriptorsAndTheMemoryAllow) {
    struct Case {
        size_t descriptors, reserved, memory, perConnection, allowed;
    } cases[] = {
        {1024, 100, size_t(1) << 30, 40000, 924},         // the descriptors bound
        {1048576, 100, size_t(1) << 30, 1 << 15, 32768},  // the memory bounds
        {50, 100, size_t(1) << 30, 1 << 15, 1},           // never none
        {1024, 24, 0, 1 << 15, 1},
    };
    for (const Case& c : cases) {
        ConnectionCapacity cap;
        cap.descriptors = c.descriptors;
        cap.reservedDescriptors = c.reserved;
        cap.memoryBytes = c.memory;
        cap.bytesPerConnection = c.perConnection;
        EXPECT_EQ(connectionsAllowed(cap), c.allowed) << c.descriptors << " " << c.memory;
    }
    EXPECT_GE(raiseDescriptorLimit(), descriptorLimit());
    EXPECT_GT(physicalMemory(), 0u);
}

TEST(TurnChoice, FewestRunningThenLeastUsedThenEarliestAndTheKeptThreadsForTheLight) {
    struct Case {
        const char* what;
        // Quanta tell light from costly: a candidate with 0 is light even while it runs something.
        // Of the owed times the lowest goes first, so -200 comes before -100 and 300.
        std::vector<TurnCandidate> inTurn;  // {running, quanta, owed ms}
        // The least owed tells the scan when it may stop: nobody can beat a candidate with nothing
        // running, no quanta and that value. With -5000 a candidate at 0 does not end the scan, so
        // the one at -1 behind it is found.
        TurnRules rules;                     // {running per address, free threads, kept for the light, least owed}
        // An index into the queue, or the queue's size when nobody may take the thread, as when
        // all are at their running bound or only costly ones wait for a kept thread.
        size_t chosen;
    } cases[] = {
        {"the first in turn", {{0, 0}, {0, 0}}, {1, 4, 0}, 0},
        {"fewest running", {{1, 0}, {0, 0}}, {2, 4, 0}, 1},
        {"least used among as many running", {{0, 3}, {0, 1}, {0, 2}}, {1, 4, 0}, 1},
        {"fewest running before least used", {{1, 0}, {0, 5}}, {2, 4, 0}, 1},
        {"equal use: the earlier", {{0, 2}, {0, 2}}, {1, 4, 0}, 0},
        {"at its running bound", {{1, 0}, {0, 9}}, {1, 4, 0}, 1},
        {"all at their bound", {{1, 0}, {1, 0}}, {1, 4, 0}, 2},
        {"none queued", {}, {1, 4, 0}, 0},
        {"more free than kept: the costly may", {{0, 7}}, {1, 2, 1}, 0},
        {"the kept thread: the costly wait", {{0, 7}, {0, 3}}, {1, 1, 1}, 2},
        {"the kept thread: a light one takes it", {{0, 7}, {0, 0}}, {1, 1, 1}, 1},
        {"the kept thread: light, though running", {{0, 7}, {1, 0}}, {2, 1, 1}, 1},
        {"nothing kept: the costly take the last", {{0, 7}}, {1, 1, 0}, 0},
        {"as many quanta: the one owed the most", {{0, 0, 300}, {0, 0, -200}, {0, 0, -100}}, {1, 4, 0, -5000}, 1},
        {"a quantum more comes after any owed", {{0, 1, -900}, {0, 0, 900}}, {1, 4, 0, -5000}, 1},
        {"owed as much: the earlier", {{0, 0, -40}, {0, 0, -40}}, {1, 4, 0, -5000}, 0},
        {"owing nothing is not the least there is", {{0, 0, 0}, {0, 0, -1}}, {1, 4, 0, -5000}, 1},
    };
    for (const Case& c : cases) {
        size_t asked = 0;
        const size_t chosen = chooseTurn(
            c.inTurn.size(), [&](size_t i) { return ++asked, c.inTurn[i]; }, c.rules);
        EXPECT_EQ(chosen, c.chosen) << c.what;
        // One pass must be enough: no more lookups than there are candidates.
        EXPECT_LE(asked, c.inTurn.size()) << c.what;
    }
    // An address that runs nothing and used nothing has no one before it:
    // the rest of a long queue of addresses is not looked at.
    size_t asked = 0;
    const std::vector<TurnCandidate> many(1000, TurnCandidate{0, 0});
    EXPECT_EQ(chooseTurn(
                  many.size(), [&](size_t i) { return ++asked, many[i]; }, TurnRules{1, 4, 0}),
              0u);
    // A correct choice alone would not show a needless walk over the other 999, so the lookups are
    // counted.
    EXPECT_EQ(asked, 1u);
}

}  // namespace
