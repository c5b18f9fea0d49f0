// Requests no honest client sends, on loopback: each is refused quickly, and
// none holds memory, threads or a connection past its bounds.
#include <fcntl.h>
#include <netinet/in.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "server_fixture.h"

using namespace vwtest;

namespace {

const std::string ROOT = "/vaultwing/vaultwingservice.asmx/";

class HostileTest : public TempDirTest {
protected:
    void start(HttpSettings http = HttpSettings()) { server.reset(new TestServer(path("scores.sqlite"), LevelTiers(), http)); }
    void TearDown() override {
        server.reset();
        TempDirTest::TearDown();
    }
    // Sends `raw` as it stands and reads until the server closes.
    RawReply raw(const std::string& request, int ms = 20000) {
        int fd = connectToLoopback(static_cast<uint16_t>(server->port));
        EXPECT_GE(fd, 0);
        sendAll(fd, request);
        RawReply r = readUntilClosed(fd, ms);
        close(fd);
        return r;
    }
    // Waits for a log line holding `part`; false after 20 s.
    bool waitForLog(const std::string& part) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (server->logHas(part)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // A server of one request thread, held by `holder`: a GetReplays whose
    // body stops half way (the rest is emptyList()'s last 4 bytes).
    void startWithTheOneThreadHeld(int waitingConnections, int& holder);
    std::unique_ptr<TestServer> server;
};

std::string emptyList() { return Body().i32(2).i32(0).bytes; }

void HostileTest::startWithTheOneThreadHeld(int waitingConnections, int& holder) {
    HttpSettings http;
    http.threads = 1;
    http.waitingConnections = waitingConnections;
    http.readTimeoutSeconds = 30;
    http.logRequestStarts = true;
    start(http);
    holder = connectToLoopback(static_cast<uint16_t>(server->port));
    sendAll(holder, "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\n\r\n" + emptyList().substr(0, 4));
    ASSERT_TRUE(waitForLog("receiving 8 bytes"));
}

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
    // Still serving.
    RawReply r = exchange(server->port, "GetReplays", list);
    EXPECT_EQ(r.status(), 200);
    EXPECT_EQ(r.body(), emptyList());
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

TEST_F(HostileTest, SlowAndSilentSendersAreCutOff) {
    HttpSettings http;
    // Each wait well above the trickle's 300 ms, even on a loaded machine: it is
    // the whole body's deadline that must end the trickle.
    http.readTimeoutSeconds = 3;
    http.bodySeconds = 2;
    start(http);
    // Headers and then nothing: the read timeout closes it.
    int silent = connectToLoopback(static_cast<uint16_t>(server->port));
    sendAll(silent, "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\n\r\n");
    // A byte every 300 ms: each wait is short, the whole body is not.
    const std::string body = Body().i32(2).i32(2).hash(MD5Hash()).hash(MD5Hash()).bytes;
    int slow = connectToLoopback(static_cast<uint16_t>(server->port));
    sendAll(slow, "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n");
    size_t sent = 0;
    bool closedEarly = false;
    while (sent < body.size()) {
        pollfd p{slow, POLLIN, 0};
        if (poll(&p, 1, 300) > 0) {
            closedEarly = true;  // the server answered or closed before the body was whole
            break;
        }
        if (send(slow, body.data() + sent, 1, MSG_NOSIGNAL) != 1) {
            closedEarly = true;
            break;
        }
        ++sent;
    }
    EXPECT_TRUE(closedEarly) << "the whole trickled body was taken";
    RawReply s = readUntilClosed(slow, 20000);
    EXPECT_TRUE(s.closed);
    EXPECT_NE(s.status(), 200);
    RawReply q = readUntilClosed(silent, 20000);
    EXPECT_TRUE(q.closed);
    close(slow);
    close(silent);
    EXPECT_TRUE(waitForLog("body too slow")) << "the trickle ends on the body's deadline";
}

TEST_F(HostileTest, IdleConnectionsPastThePoolWaitTheirTurnAndServingGoesOn) {
    HttpSettings http;
    http.threads = 2;
    http.waitingConnections = 2;
    http.readTimeoutSeconds = 1;
    start(http);
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) idle.push_back(connectToLoopback(static_cast<uint16_t>(server->port)));
    RawReply r = exchange(server->port, "GetReplays", emptyList());
    EXPECT_EQ(r.status(), 200);
    for (int fd : idle) {
        if (fd >= 0) close(fd);
    }
}

TEST_F(HostileTest, BodiesPastTheBytesInFlightAreRefusedWhileOthersArrive) {
    HttpSettings http;
    http.bodyBytesInFlight = 100;
    http.logRequestStarts = true;
    start(http);
    const std::string body = Body().i32(2).i32(4).hash(MD5Hash()).hash(MD5Hash()).hash(MD5Hash()).hash(MD5Hash()).bytes;
    const std::string head = "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n";
    int first = connectToLoopback(static_cast<uint16_t>(server->port));
    sendAll(first, head + body.substr(0, 10));
    ASSERT_TRUE(waitForLog("receiving 72 bytes"));
    RawReply second = exchange(server->port, "GetReplays", body);
    EXPECT_EQ(second.status(), 503);
    sendAll(first, body.substr(10));
    RawReply r = readUntilClosed(first, 20000);
    close(first);
    EXPECT_EQ(r.status(), 200);
    // Released: the next one passes.
    EXPECT_EQ(exchange(server->port, "GetReplays", body).status(), 200);
}

// Connections that come while every thread and the waiting room are taken
// wait in the system's listen queue: each completes its handshake at once and
// is served in turn, rather than being dropped for the client to retry ever
// later (a second, then three, then seven...) until it gives up unanswered.
TEST_F(HostileTest, ConnectionsPastThePoolWaitInTheListenQueueAndAreAllServed) {
    const std::string list = emptyList();
    int holder = -1;
    ASSERT_NO_FATAL_FAILURE(startWithTheOneThreadHeld(1, holder));

    const int count = 24;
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
    // Every handshake completes while the thread is still held.
    int connected = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<bool> done(count, false);
    while (connected < count && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < count; ++i) {
            if (done[i]) continue;
            pollfd p{fds[i], POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (poll(&p, 1, 0) > 0 && getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                done[i] = true;
                ++connected;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(connected, count) << "connections dropped while the pool was full";
    const std::string request = "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\n\r\n" + list;
    for (int fd : fds) {
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        sendAll(fd, request);
    }
    sendAll(holder, list.substr(4));
    EXPECT_EQ(readUntilClosed(holder, 30000).status(), 200);
    close(holder);
    for (int fd : fds) {
        RawReply r = readUntilClosed(fd, 30000);
        EXPECT_EQ(r.status(), 200);
        close(fd);
    }
}

// A connection that ends, or stays silent, before its request line has come
// gets no reply (there is nothing to answer), but it is logged.
TEST_F(HostileTest, ConnectionsClosedWithoutARequestAreLogged) {
    HttpSettings http;
    http.readTimeoutSeconds = 1;
    start(http);
    int gone = connectToLoopback(static_cast<uint16_t>(server->port));
    close(gone);
    ASSERT_TRUE(waitForLog("no request"));
    int silent = connectToLoopback(static_cast<uint16_t>(server->port));
    RawReply r = readUntilClosed(silent, 20000);
    close(silent);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.bytes.empty());
    auto lines = [&] {
        int n = 0;
        for (const std::string& l : server->log()) n += l.find("no request") != std::string::npos;
        return n;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(lines(), 2);
}

// The length of the system's queue of connections not yet accepted on the
// listening socket at `port` (/proc/net/tcp), or -1.
int notYetAccepted(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, localAddress, remote, state, queues;
        f >> slot >> localAddress >> remote >> state >> queues;
        if (localAddress != local || state != "0A") continue;  // 0A: listening
        return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
    }
    return -1;
}

// A stop lets every connection already taken be served, the ones still
// waiting for a thread included, and takes no new ones.
TEST_F(HostileTest, AStopServesTheConnectionsAlreadyTaken) {
    const std::string list = emptyList();
    int holder = -1;
    ASSERT_NO_FATAL_FAILURE(startWithTheOneThreadHeld(64, holder));
    std::vector<int> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(connectToLoopback(static_cast<uint16_t>(server->port)));
        sendAll(waiting.back(), "GET " + ROOT + "GetReplays HTTP/1.0\r\nContent-Length: 8\r\n\r\n" + list);
    }
    // Both taken by the server (waiting for its one thread) before the stop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (notYetAccepted(server->port) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(notYetAccepted(server->port), 0);

    std::thread stopper([&] { server->front->stop(); });
    stopper.join();
    EXPECT_LT(connectToLoopback(static_cast<uint16_t>(server->port)), 0) << "a connection taken after the stop";
    sendAll(holder, list.substr(4));
    EXPECT_EQ(readUntilClosed(holder, 30000).status(), 200);
    close(holder);
    for (int fd : waiting) {
        RawReply r = readUntilClosed(fd, 30000);
        EXPECT_EQ(r.status(), 200) << "a connection taken before the stop was closed unanswered";
        close(fd);
    }
}

}  // namespace
