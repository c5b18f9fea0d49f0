// The program's log as an operator reads it: a standard output that stops
// taking lines stops no connection, and a flood of refusals from one address
// comes out as a line and a count.
#include <sstream>

#include "../server_fixture.h"
#include "server_process.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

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
    for (int i = 0; i < opened; ++i) {
        const int fd = connectFrom("127.0.0.7", port);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // Another address's refusal is its own line.
    const int other = connectFrom("127.0.0.8", port);
    ASSERT_GE(other, 0);
    close(other);
    ASSERT_TRUE(p.waitFor("(no request) from 127.0.0.8")) << p.output;
    p.signal(SIGTERM);
    ASSERT_EQ(p.waitExit(), 0) << p.output;
    // Each connection is a line or counted in a summary line ("ADDR: N more
    // like "..." within 10 s"), written at the latest as the log ends.
    std::istringstream lines(p.output);
    int written = 0;
    long counted = 0;
    for (std::string l; std::getline(lines, l);) {
        const size_t summary = l.find(" 127.0.0.7: ");
        if (summary != std::string::npos && l.find(" more like \"") != std::string::npos)
            counted += std::atol(l.c_str() + summary + 12);
        else if (l.find(" from 127.0.0.7: ") != std::string::npos)
            ++written;
    }
    EXPECT_EQ(written + counted, opened) << p.output;
    // A kind or two (closed before a request, or at once past the address's
    // bound), once an interval of ten seconds.
    EXPECT_LE(written, 6) << p.output;
}

}  // namespace
