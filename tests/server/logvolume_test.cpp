// What one client's junk makes of the log: every line it causes, the
// front's for each request and the service's for each file, is summarized by
// kind and client (as the server's log writer does), so the log grows by a
// few lines whatever the number of requests and files.
#include "logsummary.h"
#include "serverreply.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

class LogVolumeTest : public TempDirTest {};

TEST_F(LogVolumeTest, OneAccountsJunkUploadsGrowTheLogByAFewLines) {
    ServiceSettings service;
    // Its own runs are left for a later sync: the verification budget is spent.
    service.verifyTicksPerRequest = 1;
    TestServer server(path("scores.sqlite"), LevelTiers(), HttpSettings(), service);
    LoginReply login;
    ASSERT_TRUE(parseLoginReply(
        exchange(server.port, "CreateProfile", buildLoginRequest(playerGUID("Junk"), hashOf("pw"))).body(), login));
    ASSERT_EQ(login.code, 0);
    const MD5Hash level = hashOf("level");
    // Each kind of file an upload's line is written for: unreadable, another
    // player's run, and its own run past the budget.
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(std::string(64 + i, static_cast<char>('a' + i)));
        files.push_back(asString(replayBytes(level, playerGUID("Other"), 1000 + i, i)));
        files.push_back(asString(replayBytes(level, playerGUID("Junk"), 2000 + i, i)));
    }
    const std::string body = buildSubmitRequest(login.token, files);
    const int requests = 30;
    for (int i = 0; i < requests; ++i) ASSERT_EQ(exchange(server.port, "SubmitReplays", body).status(), 200) << i;
    // The front writes a request's line once its connection has closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto requestLines = [&] {
        int n = 0;
        for (const std::string& l : server.log()) n += l.find("SubmitReplays from 127.0.0.1: 200") != std::string::npos;
        return n;
    };
    while (requestLines() < requests && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(requestLines(), requests);

    const std::vector<std::string> lines = server.log();
    ASSERT_GE(lines.size(), static_cast<size_t>(requests) * (files.size() + 1)) << "a line for every file";
    LogSummary summary;
    std::vector<std::string> written;
    for (const std::string& l : lines)
        for (const std::string& w : summary.take(l, 0)) written.push_back(w);
    for (const std::string& w : summary.due(INT64_MAX)) written.push_back(w);
    std::string all;
    for (const std::string& w : written) all += w + "\n";
    // The account's login, and per kind its first line and its count.
    EXPECT_LE(written.size(), 20u) << all;
}

}  // namespace
