// Requests no honest client sends, on loopback (127.0.0.2 and up stand for
// other clients than the honest one on 127.0.0.1): each is refused or cut off
// within its bounds, and none keeps the server from answering everyone else.
#include "hostile_fixture.h"

using namespace vwtest;

namespace {

TEST_F(HostileTest, MalformedRequestsAreRefusedBeforeTheirBodyAndTheConnectionCloses) {
    start();
    const std::string list = emptyList();
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"another method", "DELETE " + ROOT + "GetScores HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 405},
        {"another path", "GET /index.html HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 404},
        {"an unknown operation", "GET " + ROOT + "DropTables HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 404},
        {"no length", "GET " + ROOT + "GetReplays HTTP/1.0\r\nHost: x\r\n\r\n" + list, 411},
        {"a chunked body", "POST " + ROOT + "GetReplays HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n" + list +
                               "\r\n0\r\n\r\n", 411},
        {"a length that is not a number", "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8x\r\n\r\n" + list,
         411},
        {"two lengths", "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\nContent-Length: 8\r\n\r\n" + list,
         411},
        // 2^64 + 8: wraps to 8 in 64 bits, which would then read the 8 bytes
        // sent as a whole body.
        {"a length of 20 digits", "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 18446744073709551624\r\n\r\n" +
                                      list,
         411},
        {"a length of 13 digits", "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 0000000000008\r\n\r\n" + list,
         411},
        // The body is never sent: the refusal cannot wait for it.
        {"a login body of a megabyte", "GET " + ROOT + "CreateProfile HTTP/1.0\r\nContent-Length: 1048576\r\n\r\n",
         413},
        {"a body past any bound", "POST " + ROOT + "SubmitReplays HTTP/1.0\r\nContent-Length: 999999999999\r\n\r\n",
         413},
        {"the wrong version", "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\n\r\n" +
                                  Body().i32(3).i32(0).bytes,
         400},
        {"a count past the body", "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\n\r\n" +
                                      Body().i32(2).i32(5).bytes,
         400},
    };
    for (const Case& c : cases) {
        RawReply r = raw(c.request);
        EXPECT_TRUE(r.closed) << c.what;
        EXPECT_EQ(r.status(), c.status) << c.what << "\n" << r.bytes;
    }
    expectServed();
}

TEST_F(HostileTest, OneRequestPerConnectionEvenWhenMoreAreSent) {
    start();
    const std::string one = "GET " + ROOT + "GetReplays HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n"
                            "Content-Length: 8\r\n\r\n" + emptyList();
    RawReply r = raw(one + one + one);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.status(), 200);
    size_t replies = 0;
    for (size_t at = r.bytes.find("HTTP/1."); at != std::string::npos; at = r.bytes.find("HTTP/1.", at + 1)) ++replies;
    EXPECT_EQ(replies, 1u);
}

// Headers have one deadline from the connection, however they trickle; a
// body must keep up a least rate after its grace, and is told so. Each
// trickle here sends a byte every 100 ms, well inside any wait for the next
// byte.
TEST_F(HostileTest, TrickledHeadersAndBodiesAreCutOffOnTheirDeadlines) {
    HttpSettings http;
    http.headerSeconds = 2;
    http.bodyGraceSeconds = 1;
    http.bodyMinBytesPerSecond = 1000;
    http.bodySeconds = 60;
    start(http);
    const std::string body = Body().i32(2).i32(20).raw(std::string(20 * 16, '\0')).bytes;
    struct Trickle {
        const char* what;
        std::string before;  // sent at once
        std::string slowly;  // a byte every 100 ms, for 30 s or more
        const char* logged;
        int status;  // what the client reads (-1: nothing, only the close)
    } trickles[] = {
        {"headers", "GET " + ROOT + "GetReplays HTTP/1.0\r\n", std::string(300, 'x'), "headers not complete within 2 s",
         -1},
        {"a body", requestHead("GetReplays", body.size()), body, "GetReplays from 127.0.0.2: 400 body too slow", 400},
    };
    for (const Trickle& t : trickles) {
        int fd = connectFrom("127.0.0.2", server->port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, t.before));
        size_t sent = 0;
        while (sent < t.slowly.size() && stillOpenAfter(fd, 100) &&
               send(fd, t.slowly.data() + sent, 1, MSG_NOSIGNAL) == 1)
            ++sent;
        EXPECT_LT(sent, t.slowly.size()) << t.what << ": the whole trickle was taken";
        RawReply r = readUntilClosed(fd, 20000);
        close(fd);
        EXPECT_TRUE(r.closed) << t.what;
        EXPECT_EQ(r.status(), t.status) << t.what << "\n" << r.bytes;
        EXPECT_TRUE(waitForLog(t.logged)) << t.what << "\n" << logText();
    }
    expectServed();
}

// A body sent fast up to its last bytes and then held keeps its bytes in
// memory: whatever its average so far, a silence ends it, with a reply that
// says so.
TEST_F(HostileTest, ABodyThatStopsArrivingIsCutAfterItsSilence) {
    HttpSettings http;
    http.bodySilenceSeconds = 1;
    http.bodyGraceSeconds = 60;
    http.bodySeconds = 60;
    start(http);
    const std::string body = Body().i32(2).i32(20).raw(std::string(20 * 16, '\0')).bytes;
    int fd = connectFrom("127.0.0.2", server->port);
    ASSERT_GE(fd, 0);
    sendAll(fd, requestHead("GetReplays", body.size()) + body.substr(0, body.size() - 1));
    RawReply r = readUntilClosed(fd, 20000);
    close(fd);
    EXPECT_EQ(r.status(), 400) << r.bytes;
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.2: 400 body stopped arriving")) << logText();
}

// The header bound is the setting's, both below and above the HTTP parser's
// own default (8 KiB).
TEST_F(HostileTest, HeadersAreBoundByTheSetting) {
    struct Case {
        size_t bound;
        size_t padding;  // bytes of one header field
        int status;
    } cases[] = {
        {2048, 3000, 431},
        {2048, 1000, 200},
        {32768, 20000, 200},
        {32768, 40000, 431},
    };
    for (const Case& c : cases) {
        HttpSettings http;
        http.headerBytes = c.bound;
        start(http);
        RawReply r = raw("GET " + ROOT + "GetReplays HTTP/1.0\r\nX-Padding: " + std::string(c.padding, 'p') +
                         "\r\nContent-Length: 8\r\n\r\n" + emptyList());
        EXPECT_EQ(r.status(), c.status) << c.bound << " " << c.padding;
        server.reset();
    }
}

// A stop answers or closes every connection within a few seconds: one that
// sent nothing is closed, a body that stalls is answered 503, and the front
// returns.
TEST_F(HostileTest, AStopEndsHeldConnectionsWithinSeconds) {
    HttpSettings http;
    http.logRequestStarts = true;
    http.headerSeconds = 120;
    start(http);
    int idle = hold("127.0.0.2");
    int stalled = hold("127.0.0.3");
    sendAll(stalled, requestHead("GetReplays", 8) + emptyList().substr(0, 4));
    ASSERT_TRUE(waitForLog("receiving 8 bytes"));
    server->front->stop();
    RawReply a = readUntilClosed(idle, 20000), b = readUntilClosed(stalled, 20000);
    EXPECT_TRUE(a.closed);
    EXPECT_TRUE(a.bytes.empty());
    EXPECT_EQ(b.status(), 503) << b.bytes;
    EXPECT_TRUE(waitForLog("GetReplays from 127.0.0.3: 503 server stopping")) << logText();
}

// Connections that send nothing, or trickle their headers, hold no thread:
// with two workers, forty of them from other clients leave the honest
// request answered at once, while they are all still open.
TEST_F(HostileTest, IdleAndTricklingConnectionsDoNotDelayOthers) {
    HttpSettings http;
    http.threads = 2;
    http.headerSeconds = 120;
    start(http);
    std::vector<int> waiting;
    for (const char* source : {"127.0.0.2", "127.0.0.3"})
        for (int i = 0; i < 20; ++i) waiting.push_back(hold(source));
    for (size_t i = 0; i < waiting.size(); i += 2) sendAll(waiting[i], "GET " + ROOT + "GetReplays HTTP/1.0\r\nHo");
    expectServed();
    for (int fd : waiting) EXPECT_TRUE(stillOpenAfter(fd, 0)) << "a waiting connection was cut off";
}

// Each address may hold a bounded number of connections: past it, a new one
// is held, unread, for 2 s and then closed, and the other clients are
// served. (Closed at once, a client opening again as soon as it is closed
// filled the queue of connections not yet accepted, and every other
// client's connection waited behind its.)
TEST_F(HostileTest, ConnectionsPastTheAddressBoundAreHeldBackThenClosed) {
    HttpSettings http;
    http.connectionsPerAddress = 4;
    http.headerSeconds = 120;
    http.holdBackSeconds = 2;
    start(http);
    for (int i = 0; i < 4; ++i) hold("127.0.0.2");
    int extra = connectFrom("127.0.0.2", server->port);
    ASSERT_GE(extra, 0);
    EXPECT_TRUE(stillOpenAfter(extra, 500)) << "closed at once";
    RawReply r = readUntilClosed(extra, 20000);
    close(extra);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(waitForLog("(no request) from 127.0.0.2: held 2 s and closed, too many connections from this address"))
        << logText();
    expectServed();
}

// What one address may have held back is bounded (four times its bound):
// past it, a connection is closed at once.
TEST_F(HostileTest, ConnectionsHeldBackAreBoundedPerAddress) {
    HttpSettings http;
    http.connectionsPerAddress = 2;
    http.headerSeconds = 120;
    // Held past the test's end: none comes free while it counts.
    http.holdBackSeconds = 120;
    start(http);
    for (int i = 0; i < 2; ++i) hold("127.0.0.2");
    // Eight held back, then a ninth: the server takes them in the order
    // they were made.
    for (int i = 0; i < 8; ++i) hold("127.0.0.2");
    int ninth = connectFrom("127.0.0.2", server->port);
    ASSERT_GE(ninth, 0);
    EXPECT_TRUE(readUntilClosed(ninth, 20000).closed) << "held back past the bound";
    close(ninth);
    EXPECT_TRUE(waitForLog("(no request) from 127.0.0.2: closed at once, too many connections from this address"))
        << logText();
    int stillHeld = 0;
    for (int fd : held) stillHeld += stillOpenAfter(fd, 0);
    EXPECT_EQ(stillHeld, 10);
    expectServed();
}

// Headers without end are cut at the header bound: the server neither reads
// nor keeps more than that.
TEST_F(HostileTest, EndlessHeadersAreRefusedAtTheirBound) {
    start();
    int fd = connectFrom("127.0.0.2", server->port);
    ASSERT_GE(fd, 0);
    sendAll(fd, "GET " + ROOT + "GetReplays HTTP/1.0\r\n");
    const std::string line = "X-Padding: " + std::string(90, 'p') + "\r\n";
    size_t sent = 0;
    // Up to 64 MiB, each line only while the server has not answered (it
    // answers once it has read its bound; a busy machine may take a while).
    while (sent < (64u << 20) && stillOpenAfter(fd, 0) && sendAll(fd, line)) sent += line.size();
    RawReply r = readUntilClosed(fd, 20000);
    close(fd);
    EXPECT_LT(sent, 64u << 20) << "headers read without bound";
    EXPECT_EQ(r.status(), 431) << r.bytes.substr(0, 200);
    expectServed();
}

// The bytes of bodies in flight are counted as they arrive, not as announced:
// uploads that announce the largest body and then trickle hold only what they
// sent, and a login is let in beside them. What does arrive is bounded, with a
// share kept for the small requests.
TEST_F(HostileTest, AnnouncedBodiesHoldOnlyWhatArrivedAndSmallRequestsKeepTheirShare) {
    HttpSettings http;
    http.logRequestStarts = true;
    start(http);
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    // Enough announced to pass the whole budget several times over.
    const int uploads = static_cast<int>(2 * http.bodyBytesInFlight / largest + 2);
    for (int i = 0; i < uploads; ++i) {
        const std::string source = "127.0.1." + std::to_string(i + 1);
        int fd = hold(source.c_str());
        sendAll(fd, requestHead("SubmitReplays", largest, "POST") + std::string(1000, '\0'));
    }
    ASSERT_TRUE(waitForLog("SubmitReplays from 127.0.1.", uploads));
    RawReply login = exchange(server->port, "CreateProfile", Body().i32(2).hash(playerGUID("Honest")).hash(hashOf("pw")).bytes);
    EXPECT_EQ(login.status(), 200) << login.bytes;
    EXPECT_EQ(login.body().size(), 40u) << "logged in";
    for (int fd : held) EXPECT_TRUE(stillOpenAfter(fd, 0));
}

TEST_F(HostileTest, LargeBodiesThatArriveLeaveRoomForSmallOnes) {
    HttpSettings http;
    http.bodyBytesInFlight = 1u << 20;
    http.smallBodyReserve = 256u << 10;
    http.logRequestStarts = true;
    start(http);
    const size_t largest = server->service->maxBody(Operation::SubmitReplays);
    // Two uploads from two addresses send 450 KiB each: together they fit
    // the total (1 MiB) but not the share of large bodies (768 KiB), so one
    // of them is refused as busy.
    int uploads[2] = {hold("127.0.0.2"), hold("127.0.0.3")};
    for (int fd : uploads) sendAll(fd, requestHead("SubmitReplays", largest, "POST") + std::string(450u << 10, '\0'));
    ASSERT_TRUE(waitForLog(": 503 busy: ")) << logText();
    int refused = 0;
    for (int fd : uploads) refused += !stillOpenAfter(fd, 0) && readUntilClosed(fd, 20000).status() == 503;
    EXPECT_EQ(refused, 1) << logText();
    // The small requests still have their share.
    expectServed();
    RawReply login = exchange(server->port, "CreateProfile", Body().i32(2).hash(playerGUID("Small")).hash(hashOf("pw")).bytes);
    EXPECT_EQ(login.body().size(), 40u) << login.bytes;
}

// When the event loop is held up (here its log line waits, as on a full
// standard output), new connections wait in the system's listen queue: each
// handshake completes, and each is served once the loop goes on, rather than
// being dropped for the client to retry ever later (a second, then three,
// then seven...).
TEST_F(HostileTest, ConnectionsWaitInAFullLengthListenQueueWhileTheLoopIsHeld) {
    const int count = 48;
    // All of them from one address: the bound on an address's connections
    // must not be what refuses some (the loop, once free, may take them all
    // in before it has answered any).
    HttpSettings http;
    http.connectionsPerAddress = count + 1;  // and the one whose log line holds the loop
    start(http);
    std::unique_lock<std::mutex> holdLog(server->logHold);
    close(connectToLoopback(static_cast<uint16_t>(server->port)));  // its log line holds the loop
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (server->logsWaiting == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(server->logsWaiting, 1);

    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(server->port));
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    int connected = 0;
    std::vector<bool> done(count, false);
    while (connected < count && Clock::now() < end) {
        for (int i = 0; i < count; ++i) {
            pollfd p{fds[i], POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (!done[i] && poll(&p, 1, 0) > 0 && getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
                err == 0) {
                done[i] = true;
                ++connected;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(connected, count) << "handshakes dropped while the loop was held";
    holdLog.unlock();
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        sendAll(fd, requestHead("GetReplays", 8) + emptyList());
    }
    for (int fd : fds) {
        EXPECT_EQ(readUntilClosed(fd, 30000).status(), 200);
        close(fd);
    }
}

// A connection that ends, or stays silent, before its request line has come
// gets no reply (there is nothing to answer), but it is logged.
TEST_F(HostileTest, ConnectionsClosedWithoutARequestAreLogged) {
    HttpSettings http;
    http.headerSeconds = 1;
    start(http);
    close(connectFrom("127.0.0.2", server->port));
    ASSERT_TRUE(waitForLog("(no request) from 127.0.0.2: connection closed before a request line came"));
    int silent = connectToLoopback(static_cast<uint16_t>(server->port));
    RawReply r = readUntilClosed(silent, 20000);
    close(silent);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(waitForLog("(no request) from 127.0.0.1: connection closed before a request line came"));
}

// Behind a trusted proxy, the client is the last hop the proxy names; from
// anyone else, the header is the client's own word and counts for nothing.
TEST_F(HostileTest, OnlyTheTrustedProxyNamesTheClient) {
    struct Case {
        const char* proxy;
        const char* from;
        const char* forwarded;
        const char* logged;
        const char* bind;
    } cases[] = {
        {"127.0.0.2", "127.0.0.2", "10.9.9.9, 203.0.113.7", "from 203.0.113.7:", "0.0.0.0"},
        {"127.0.0.2", "127.0.0.2", "not an address", "from 127.0.0.2:", "0.0.0.0"},
        {"127.0.0.2", "127.0.0.3", "203.0.113.7", "from 127.0.0.3:", "0.0.0.0"},
        {"", "127.0.0.2", "203.0.113.7", "from 127.0.0.2:", "0.0.0.0"},
        // An IPv6 socket sees the IPv4 proxy as ::ffff:127.0.0.2.
        {"127.0.0.2", "127.0.0.2", "203.0.113.7", "from 203.0.113.7:", "::ffff:127.0.0.1"},
    };
    for (const Case& c : cases) {
        HttpSettings http;
        http.trustedProxy = c.proxy;
        http.bindAddress = c.bind;
        start(http);
        int fd = connectFrom(c.from, server->port);
        ASSERT_GE(fd, 0);
        sendAll(fd, "GET " + ROOT + "GetReplays HTTP/1.0\r\nX-Forwarded-For: " + c.forwarded +
                        "\r\nContent-Length: 8\r\n\r\n" + emptyList());
        EXPECT_EQ(readUntilClosed(fd, 20000).status(), 200);
        close(fd);
        EXPECT_TRUE(waitForLog(std::string("GetReplays ") + c.logged)) << c.from << " " << c.forwarded;
        server.reset();
    }
}

// The trusted proxy's connections are bounded only by the total, however
// its address is written: an IPv6 socket sees the IPv4 proxy as
// ::ffff:127.0.0.2, and a setting may name it so on an IPv4 socket. Compared
// as text, its third connection was held back past the bound of one
// address, and every client behind it waited.
TEST_F(HostileTest, TheTrustedProxyPassesTheBoundOfOneAddressHoweverWritten) {
    struct Case {
        const char* proxy;
        const char* bind;
    } cases[] = {
        {"127.0.0.2", "::ffff:127.0.0.1"},
        {"::ffff:127.0.0.2", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        HttpSettings http;
        http.trustedProxy = c.proxy;
        http.bindAddress = c.bind;
        http.connectionsPerAddress = 2;
        http.headerSeconds = 120;
        start(http);
        hold("127.0.0.2");
        hold("127.0.0.2");
        int fd = connectFrom("127.0.0.2", server->port);
        ASSERT_GE(fd, 0);
        sendAll(fd, "GET " + ROOT + "GetReplays HTTP/1.0\r\nX-Forwarded-For: 203.0.113.7\r\nContent-Length: 8\r\n\r\n" +
                        emptyList());
        EXPECT_EQ(readUntilClosed(fd, 20000).status(), 200) << c.proxy << " on " << c.bind << "\n" << logText();
        close(fd);
        for (int h : held) close(h);
        held.clear();
        server.reset();
    }
}

// A stop serves every connection already taken, a body still arriving
// included, and takes no new ones.
TEST_F(HostileTest, AStopServesTheConnectionsAlreadyTaken) {
    HttpSettings http;
    http.logRequestStarts = true;
    start(http);
    const std::string list = emptyList();
    int arriving = connectToLoopback(static_cast<uint16_t>(server->port));
    sendAll(arriving, requestHead("GetReplays", 8) + list.substr(0, 4));
    ASSERT_TRUE(waitForLog("receiving 8 bytes"));
    server->front->stop();
    EXPECT_LT(connectToLoopback(static_cast<uint16_t>(server->port)), 0) << "a connection taken after the stop";
    sendAll(arriving, list.substr(4));
    EXPECT_EQ(readUntilClosed(arriving, 30000).status(), 200) << "a connection taken before the stop";
    close(arriving);
}

}  // namespace
