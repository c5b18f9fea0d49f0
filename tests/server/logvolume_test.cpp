// What one client makes of the log: every line it causes, the front's for
// each request and the service's for each file, refused or served, is
// summarized by kind and client (as the server's log writer does), so the log
// grows by a bounded number of lines whatever the number of requests and files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "logsummary.h"
#include "serverreply.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

class LogVolumeTest : public TempDirTest {
protected:
    // The lines the server's log writer would write of `lines`, all logged
    // within one instant, and of the counts then running.
    static std::vector<std::string> summarized(const std::vector<std::string>& lines) {
        LogSummary summary;
        std::vector<std::string> written;
        for (const std::string& l : lines)
            for (const std::string& w : summary.take(l, 0)) written.push_back(w);
        for (const std::string& w : summary.due(INT64_MAX)) written.push_back(w);
        return written;
    }
    // Up to 30 s for `count` lines holding `part` (the front writes a
    // request's line once its connection has closed).
    static bool waitForLines(TestServer& server, const std::string& part, int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto lines = [&] {
            int n = 0;
            for (const std::string& l : server.log()) n += l.find(part) != std::string::npos;
            return n;
        };
        while (lines() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return lines() == count;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }
};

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
    ASSERT_TRUE(waitForLines(server, "SubmitReplays from 127.0.0.1: 200", requests));

    const std::vector<std::string> lines = server.log();
    ASSERT_GE(lines.size(), static_cast<size_t>(requests) * (files.size() + 1)) << "a line for every file";
    const std::vector<std::string> written = summarized(lines);
    const std::string all = joined(written);
    // The account's login, and per kind its first line and its count.
    EXPECT_LE(written.size(), 20u) << all;
}

// One account uploading copies of another's run as fast as its requests are
// answered: each copy has a line naming it and is kept in the store with the
// run it copies, while the log written (summarized by kind and client, as the
// server's writer does, each line at its share of the time the requests
// took) grows by a few kilobytes a minute, far below 2 MB.
TEST_F(LogVolumeTest, OneAccountsCopiesAreEachFindableWhileTheLogGrowsByLittle) {
    TestServer server(path("scores.sqlite"));
    const MD5Hash level = hashOf("level");
    server.verifier.win(level);
    const MD5Hash owner = createdAccount(server.port, "Own"), copier = createdAccount(server.port, "Copier");
    ASSERT_EQ(exchange(server.port, "SubmitReplays",
                       buildSubmitRequest(owner, {asString(replayBytes(level, playerGUID("Own"), 5000, 1))}))
                  .status(),
              200);
    // The owner's run under the copier's name, each file of its own seed:
    // another identity, the same run.
    const int requests = 25, perRequest = 20;
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < requests; ++i) {
        std::vector<std::string> files;
        for (int f = 0; f < perRequest; ++f)
            files.push_back(asString(replayBytes(level, playerGUID("Copier"), 5000, 2 + i * perRequest + f)));
        const RawReply r = exchange(server.port, "SubmitReplays", buildSubmitRequest(copier, files));
        ASSERT_EQ(r.status(), 200) << i;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const int copies = requests * perRequest;
    std::vector<RefusedCopy> kept;
    ASSERT_EQ(server.store.runs().refusedCopies(0, nullptr, 2 * copies, kept), StoreStatus::Ok);
    ASSERT_EQ(kept.size(), static_cast<size_t>(copies)) << "each copy findable";
    for (const RefusedCopy& c : kept) {
        EXPECT_EQ(c.nameKey, "COPIER");
        EXPECT_EQ(c.source.nameKey, "OWN");
    }
    ASSERT_TRUE(waitForLines(server, "SubmitReplays from 127.0.0.1: 200", requests + 1));
    const std::vector<std::string> lines = server.log();
    LogSummary summary;
    size_t bytes = 0;
    const int64_t spanMs = std::max<int64_t>(1, static_cast<int64_t>(seconds * 1000));
    for (size_t i = 0; i < lines.size(); ++i)
        for (const std::string& w : summary.take(lines[i], static_cast<int64_t>(i) * spanMs / lines.size()))
            bytes += w.size() + 1;
    for (const std::string& w : summary.due(INT64_MAX)) bytes += w.size() + 1;
    // At least a minute's worth, so that the intervals' first lines count as
    // often as a minute writes them.
    const double perMinute = static_cast<double>(bytes) * 60 / std::max(seconds, 10.0);
    RecordProperty("log_bytes_a_minute", static_cast<int>(perMinute));
    std::printf("%d copies in %.1f s: %zu bytes of log written, %.0f bytes a minute\n", copies, seconds, bytes,
                perMinute);
    EXPECT_LT(perMinute, 2e6);
}

// A burst of requests served from one address (a host asking for the scores
// as fast as it can) grows the log by a bounded number of lines: the first
// 30 of the interval, then a count of their kind.
TEST_F(LogVolumeTest, ABurstOfServedRequestsGrowsTheLogByABoundedNumberOfLines) {
    HttpSettings http;
    http.logRequestStarts = true;
    TestServer server(path("scores.sqlite"), LevelTiers(), http);
    const std::string body = buildGetScoresRequest({hashOf("level")});
    const int requests = 200;
    for (int i = 0; i < requests; ++i) ASSERT_EQ(exchange(server.port, "GetScores", body).status(), 200) << i;
    ASSERT_TRUE(waitForLines(server, "GetScores from 127.0.0.1: 200", requests));
    const std::vector<std::string> written = summarized(server.log());
    // The requests' lines and the diagnostic lines up to the rate, each
    // kind's first line past it, and their counts.
    EXPECT_LE(written.size(), 30u + 2 * 2) << joined(written);
}

}  // namespace
