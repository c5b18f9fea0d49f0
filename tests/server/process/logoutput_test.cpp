// The program's log as an operator reads it: a standard output that stops
// taking lines stops no connection, a flood of refusals from one address
// comes out as a line and a count, and a database failing every write
// writes a bounded log.
#include <netinet/tcp.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "../server_fixture.h"
#include "../testdatabase.h"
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

// The store's lines as the log writes them: each with its stamp and line end,
// and the count of those past the budget.
struct StoreLines {
    size_t bytes = 0;
    long written = 0;
    long counted = 0;
};
StoreLines storeLinesOf(const std::string& output) {
    std::istringstream lines(output);
    StoreLines s;
    for (std::string l; std::getline(lines, l);) {
        const size_t text = l.find(' ') + 1;
        const size_t count = l.find(" more store errors within 10 s, the last: ");
        const bool store = l.compare(text, 8, "sqlite: ") == 0 || l.compare(text, 12, "postgresql: ") == 0 ||
                           l.compare(text, 7, "store: ") == 0;
        if (!store && count == std::string::npos) continue;
        s.bytes += l.size() + 1;
        if (count != std::string::npos)
            s.counted += std::atol(l.c_str() + text);
        else
            ++s.written;
    }
    return s;
}

class FailingStoreLogTest : public TempDirTest, public ::testing::WithParamInterface<StoreKind> {};

// A database that refuses every write (here a trigger on the accounts, as a
// full disk or a revoked grant would) fails every account made: a line for
// each would grow the log as fast as clients ask. 300 accounts asked for from
// 30 addresses, well within each one's bounds: the store's lines take at most
// 1,000 bytes in ten seconds and one count line, whatever the burst; the
// first error is written as it comes.
TEST_P(FailingStoreLogTest, AStoreFailingEveryWriteWritesABoundedLog) {
    TestDatabase db;
    std::string error;
    ASSERT_TRUE(db.create(GetParam(), tempDir(), error)) << error;
    const std::vector<std::string> args = {"--port", "0", "--bind", "127.0.0.1", "--data", path("data"), "--database",
                                           GetParam() == StoreKind::Sqlite ? "sqlite:" + db.sqlitePath() : db.url(),
                                           "--fast-password-hashing", "--levels-package", VW_DATA_DAT};
    if (GetParam() == StoreKind::Sqlite) {
        // The server makes the schema; the trigger is added while no server
        // has the file open (a second process writing the schema of a live
        // SQLite file beside the server's connections was seen to leave the
        // server reading it with I/O errors).
        ServerProcess first;
        ASSERT_TRUE(first.start(args));
        ASSERT_GT(first.port(), 0) << first.output;
        first.signal(SIGTERM);
        ASSERT_EQ(first.waitExit(), 0) << first.output;
        ASSERT_TRUE(db.execute("CREATE TRIGGER refuse_accounts BEFORE INSERT ON accounts "
                               "BEGIN SELECT RAISE(ABORT, 'accounts refused by the test'); END"));
    }
    ServerProcess p;
    ASSERT_TRUE(p.start(args));
    const int port = p.port();
    ASSERT_GT(port, 0) << p.output;
    if (GetParam() == StoreKind::Postgres) {
        ASSERT_TRUE(db.execute("CREATE FUNCTION refuse_accounts() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'accounts refused by the test'; END $$"));
        ASSERT_TRUE(db.execute("CREATE TRIGGER refuse_accounts BEFORE INSERT ON accounts "
                               "FOR EACH ROW EXECUTE FUNCTION refuse_accounts()"));
    }
    const int accounts = 300;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < accounts; ++i) {
        const std::string source = "127.0.2." + std::to_string(1 + i % 30);
        const int fd = connectFrom(source.c_str(), port);
        ASSERT_GE(fd, 0);
        const std::string body = buildLoginRequest(playerGUID("p" + std::to_string(i)), hashOf("pw"));
        sendAll(fd, requestHead("CreateProfile", body.size()) + body);
        const RawReply r = readUntilClosed(fd, 20000);
        close(fd);
        ASSERT_EQ(r.status(), 500) << "account " << i << ": " << p.output.substr(p.output.size() - 500);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    p.signal(SIGTERM);
    ASSERT_EQ(p.waitExit(), 0) << p.output;
    const StoreLines s = storeLinesOf(p.output);
    EXPECT_NE(p.output.find("accounts refused by the test"), std::string::npos) << p.output;
    // Every failure is written or counted.
    EXPECT_GE(s.written + s.counted, accounts) << p.output;
    // The intervals the burst touched, each at most 1,000 bytes of lines and
    // a count line of under 300.
    const long intervals = seconds / 10 + 2;
    EXPECT_LE(s.bytes, static_cast<size_t>(intervals * 1300)) << seconds << " s\n" << p.output;
}

INSTANTIATE_TEST_SUITE_P(Stores, FailingStoreLogTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeKindName);

}  // namespace
