// The program's log as an operator reads it: a standard output that stops
// taking lines stops no connection, and a flood of refusals from one address
// comes out as a line and a count.
#include <netinet/tcp.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "../server_fixture.h"
#include "server_process.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

// The connections from one address the output accounts for: its lines, and
// the connections counted in its summary lines ("ADDR: N more like "..."
// within 10 s", written at the latest as the log ends).
struct Accounted {
    int written = 0;
    long counted = 0;
};
Accounted accountedFrom(const std::string& output, const std::string& address) {
    std::istringstream lines(output);
    Accounted a;
    for (std::string l; std::getline(lines, l);) {
        const size_t summary = l.find(" " + address + ": ");
        if (summary != std::string::npos && l.find(" more like \"") != std::string::npos)
            a.counted += std::atol(l.c_str() + summary + address.size() + 3);
        else if (l.find(" from " + address + ": ") != std::string::npos)
            ++a.written;
    }
    return a;
}

// Whether the server's system has acknowledged the end of what `fd` sends:
// it holds the connection then (in its queue of connections to take, or
// taken), which a connect() that returned does not tell (the last packet of
// the handshake may still be on its way, behind another processor's).
bool endAcknowledged(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return true;
    return info.tcpi_state != TCP_FIN_WAIT1 && info.tcpi_state != TCP_CLOSING && info.tcpi_state != TCP_LAST_ACK;
}

// `n` connections from `address`, each ended before any request: each one
// in the server's queue before the next is opened, so that a connection
// opened after them all is taken after them all (the queue is first in,
// first out). Closed at once, or with a reset (an abortive close, as a
// client that ends with bytes unread does) once its end is acknowledged.
void openAndClose(const char* address, int port, int n, bool reset) {
    for (int i = 0; i < n; ++i) {
        const int fd = connectFrom(address, port);
        ASSERT_GE(fd, 0);
        shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!endAcknowledged(fd) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool acknowledged = endAcknowledged(fd);
        if (reset) {
            const linger abortive{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        close(fd);
        ASSERT_TRUE(acknowledged) << "connection " << i << " from " << address;
    }
}

// Stops the program once another address's connection is its own line:
// taken after every connection opened before it (the system's queue is first
// in, first out), each of those is taken by then too.
void stopAfterAnotherAddress(ServerProcess& p, int port) {
    ASSERT_NO_FATAL_FAILURE(openAndClose("127.0.0.8", port, 1, false));
    ASSERT_TRUE(p.waitFor("(no request) from 127.0.0.8")) << p.output;
    p.signal(SIGTERM);
    ASSERT_EQ(p.waitExit(), 0) << p.output;
}

class LogOutputTest : public TempDirTest {
protected:
    std::vector<std::string> args() {
        return {"--port", "0", "--bind", "127.0.0.1", "--data", path("data"), "--fast-password-hashing",
                "--levels-package", VW_DATA_DAT};
    }
};

TEST_F(LogOutputTest, AStandardOutputNobodyReadsStopsNoConnection) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args()));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    ASSERT_TRUE(p.shrinkOutput());
    // From here on nobody reads the output: a page of it holds a few dozen
    // request lines, and each request served writes one. 20 from each of 20
    // addresses: within the rate at which one client's lines are written.
    const std::string request = [] {
        const std::string body = buildGetScoresRequest({hashOf("level")});
        return requestHead("GetScores", body.size()) + body;
    }();
    for (int i = 0; i < 400; ++i) {
        const std::string source = "127.0.1." + std::to_string(1 + i % 20);
        const int fd = connectFrom(source.c_str(), port);
        ASSERT_GE(fd, 0);
        sendAll(fd, request);
        const RawReply r = readUntilClosed(fd, 20000);
        close(fd);
        ASSERT_EQ(r.status(), 200) << "request " << i << " not served";
    }
    // Read again, the output has every request, as its line or in a count
    // (past the bytes the lines of requests served may take in ten seconds,
    // across clients: "N more lines of requests served from M clients"), and
    // the end.
    p.signal(SIGTERM);
    EXPECT_EQ(p.waitExit(), 0);
    std::istringstream lines(p.output);
    long served = 0;
    for (std::string l; std::getline(lines, l);) {
        const size_t count = l.find(" more lines of requests served");
        if (count != std::string::npos)
            served += std::atol(l.c_str() + l.rfind(' ', count - 1) + 1);
        else
            served += l.find("GetScores from 127.0.1.") != std::string::npos;
    }
    EXPECT_EQ(served, 400) << p.output;
    EXPECT_NE(p.output.find(" stopped\n"), std::string::npos) << p.output.substr(p.output.size() - 300);
}

TEST_F(LogOutputTest, AFloodOfRefusalsFromOneAddressIsALineAndACount) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args()));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    // One address opening connections and closing them before any request.
    const int opened = 300;
    ASSERT_NO_FATAL_FAILURE(openAndClose("127.0.0.7", port, opened, false));
    // Another address's refusal is its own line.
    ASSERT_NO_FATAL_FAILURE(stopAfterAnotherAddress(p, port));
    // Each connection is a line or counted in a summary line.
    const Accounted a = accountedFrom(p.output, "127.0.0.7");
    EXPECT_EQ(a.written + a.counted, opened) << p.output;
    // A kind or two (closed before a request, or at once past the address's
    // bound), once an interval of ten seconds.
    EXPECT_LE(a.written, 6) << p.output;
}

// Clients that reset their connections (an abortive close) before the server
// takes them from the system's queue: a connection taken is then no longer
// connected, its peer is what accept said, and it is a line like any other
// (it was taken with no line at all). The server is stopped while they come,
// so that every one is reset before it is taken.
TEST_F(LogOutputTest, AConnectionResetBeforeItIsTakenIsALine) {
    ServerProcess p;
    ASSERT_TRUE(p.start(args()));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    const int opened = 50;
    p.signal(SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(p.processId(), &status, WUNTRACED), p.processId());
    ASSERT_TRUE(WIFSTOPPED(status));
    openAndClose("127.0.0.9", port, opened, true);
    p.signal(SIGCONT);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(stopAfterAnotherAddress(p, port));
    const Accounted a = accountedFrom(p.output, "127.0.0.9");
    EXPECT_EQ(a.written + a.counted, opened) << p.output;
}

}  // namespace
