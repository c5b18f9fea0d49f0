// The three background jobs, started as the menus start them and watched
// through the shared status: the order of their requests, their last status
// text, cancel, errors and what they leave in the records.
#include "serverworkers.h"

#include <cstring>
#include <map>
#include <set>

#include "online_fixture.h"
#include "scoredatalock.h"
#include "serverreply.h"

using namespace vwtest;

namespace {

// Runs the jobs behind beginSyncingScores, beginServerLogin and beginDownloadingReplays against a
// server on the same machine. A test fills the profiles, the score cache and the replay files,
// says what the server answers, starts a job and waits until g_syncScoresStatus, which the jobs
// share, is done. Then it checks the requests in their order, the last status text, the failure
// flag and the records. The records are read after that wait because the job changes them from its
// own thread.
const std::string ROOT = "/vaultwing/vaultwingservice.asmx";

// Adds a server that answers by operation name and notes the status text shown when a request
// arrives. The handler runs while the test body goes on, so it writes its notes under seenLock.
class ServerWorkersTest : public OnlineTest {
protected:
    // Answers by operation; an operation without an answer gets a bad status.
    void serveOperations(std::map<std::string, std::string> bodies) {
        // The map is captured by value because the handler is called after this function has
        // returned.
        serve([this, bodies](const ReceivedRequest& r) {
            {
                std::lock_guard<std::mutex> g(seenLock);
                // A later step overwrites the status text, so it is noted at the moment a request
                // comes in; entry i belongs to request i.
                statusAtRequest.push_back(g_syncScoresStatus.getStatus());
            }
            // "/vaultwing/vaultwingservice.asmx/GetScores" gives "/GetScores": the slash stays, as
            // in the keys of the map.
            std::string op = r.path.substr(r.path.rfind('/'));
            auto it = bodies.find(op);
            if (it == bodies.end()) {
                ServerReply bad;
                bad.raw = "HTTP/1.0 404 Not Found\r\n\r\n";
                return bad;
            }
            return ok(it->second);
        });
    }
    // The whole list is compared with what the server saw, so an extra, repeated or misplaced
    // request fails a test just as an absent one does.
    std::vector<std::string> expectedPaths(std::initializer_list<const char*> ops) {
        std::vector<std::string> out;
        for (const char* op : ops) out.push_back(ROOT + op);
        return out;
    }
    std::mutex seenLock;
    std::vector<std::string> statusAtRequest;
};

TEST_F(ServerWorkersTest, SyncByALocalPlayerOffersNothing) {
    MD5Hash level = hashOf("level");
    // No online player has been added, so this score belongs to a local profile. Its replay must
    // not be offered: the second request has to carry a count of 0.
    addScore(level, profiles().getCurrentProfile().GUID, hashOf("mine"), 3000);
    serveOperations(
        {{"/GetScores", Body().i32(2).i32(0).bytes}, {"/GetNeededReplays", Body().i32(2).i32(0).bytes}});
    beginSyncingScores();
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed()) << status();
    EXPECT_EQ(server->paths(), expectedPaths({"/GetScores", "/GetNeededReplays"}));
    EXPECT_EQ(server->requests()[1].body, Body().i32(2).i32(0).bytes);
    EXPECT_EQ(status(), "Checking for replays to upload...");
}

TEST_F(ServerWorkersTest, SyncByAnOnlinePlayerUploadsWhatTheServerWants) {
    PlayerProfile& ann = addCurrentPlayer("ann", 1);
    MD5Hash r1 = hashOf("r1"), r2 = hashOf("r2");
    addScore(hashOf("level1"), ann.GUID, r1, 3000);
    addScore(hashOf("level2"), ann.GUID, r2, 4000);
    ASSERT_EQ(createDirectory("unnamedreplays"), 0);
    // The server asks for replays by hash, and the job finds the file by the hash in its name.
    ASSERT_TRUE(writeFile("unnamedreplays/" + r1.getString() + ".rep", "replay one"));
    ASSERT_TRUE(writeFile("unnamedreplays/" + r2.getString() + ".rep", "replay two"));
    serveOperations({
        {"/GetScores", Body().i32(2).i32(0).bytes},
        {"/GetNeededReplays", Body().i32(2).i32(2).hash(r1).hash(r2).bytes},
        {"/SubmitReplays", Body().i32(2).i32(0).bytes},
        {"/UpdateUnlockedLevels", Body().i32(2).i32(0).i32(100).i32(4).i32(0).i32(0).i32(-1).i32(-1).bytes},
    });
    beginSyncingScores();
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed()) << status();
    EXPECT_EQ(server->paths(),
              expectedPaths({"/GetScores", "/GetNeededReplays", "/SubmitReplays", "/UpdateUnlockedLevels"}));
    EXPECT_EQ(statusAtRequest[2], "Uploading 2 replays");
    EXPECT_EQ(status(), "Updating unlocked levels...");
    // The six values after the leading 2 and 0 are the unlocked levels, so index 1 receives the 4.
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[1], 4);
    const std::string upload = server->requests()[2].body;
    EXPECT_NE(upload.find("replay one"), std::string::npos);
    EXPECT_NE(upload.find("replay two"), std::string::npos);
}

TEST_F(ServerWorkersTest, RefusedTokenEndsTheSyncBeforeUnlockedLevels) {
    PlayerProfile& ann = addCurrentPlayer("ann", 1);
    MD5Hash r1 = hashOf("r1");
    addScore(hashOf("level1"), ann.GUID, r1, 3000);
    // /SubmitReplays answers 1 where the test above had 0. That refusal fails the job, and
    // /UpdateUnlockedLevels, which would send the same token, must not follow.
    serveOperations({
        {"/GetScores", Body().i32(2).i32(0).bytes},
        {"/GetNeededReplays", Body().i32(2).i32(1).hash(r1).bytes},
        {"/SubmitReplays", Body().i32(2).i32(1).bytes},
    });
    beginSyncingScores();
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(failed());
    EXPECT_EQ(status(), "Couldn't authenticate. Please log in\nagain in the options menu.");
    EXPECT_EQ(server->paths(), expectedPaths({"/GetScores", "/GetNeededReplays", "/SubmitReplays"}));
}

TEST_F(ServerWorkersTest, CancelDuringGetScoresChangesNothingAndSaysNothing) {
    MD5Hash level = hashOf("level");
    addScore(level, hashOf("bob"), hashOf("r"), 3000, 2 | 4);
    // The headers arrive and the connection is then held open, so the job stays in its read until
    // something on the client's side ends it.
    serve([](const ReceivedRequest&) {
        ServerReply r;
        r.raw = "HTTP/1.0 200 OK\r\n\r\n";  // the body never comes
        r.hold = true;
        return r;
    });
    beginSyncingScores();
    // Cancelled while the reply is awaited, not before the request went out.
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_FALSE(g_syncScoresStatus.done);
    g_syncScoresStatus.cancelled = true;
    ASSERT_TRUE(waitDone(3000));
    // A cancel is no error: the failure flag stays unset, and the status text stays at the step
    // that was running.
    EXPECT_FALSE(failed());
    EXPECT_EQ(status(), "Downloading scores...");
    EXPECT_EQ(server->paths(), expectedPaths({"/GetScores"}));
    EXPECT_EQ(cache().levels[level].scores.size(), 1u);
}

TEST_F(ServerWorkersTest, WrongPasswordLeavesTheProfilesAlone) {
    size_t before = profiles().profiles.size();
    PlayerProfile jo;
    jo.name = "jo";
    jo.online = 1;
    jo.buildGUID();
    // These 8 bytes are enough for a refusal; code 3 is what turns into the message about the
    // password.
    serveOperations({{"/RetrieveProfile", Body().i32(2).i32(3).bytes}});
    // With false the job asks for an existing player (/RetrieveProfile), with true it creates one
    // (/CreateProfile).
    beginServerLogin(jo.GUID, hashOf("wrong"), false);
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(failed());
    EXPECT_EQ(status(), "Password is invalid.");
    EXPECT_FALSE(g_serverLoginInfo.succeeded);
    // The password hash is cleared after a refused login as well as after an accepted one.
    EXPECT_EQ(g_serverLoginInfo.passwordHash, MD5Hash());
    EXPECT_EQ(profiles().profiles.size(), before);
}

TEST_F(ServerWorkersTest, LoginAdoptsTheServersNameEvenWhenUnlockedLevelsFail) {
    PlayerProfile& local = addCurrentPlayer("jo", 1);
    local.authToken = MD5Hash();
    profiles().currentProfile = 0;
    size_t before = profiles().profiles.size();
    PlayerProfile JO = local;
    JO.name = "JO";
    JO.buildGUID();
    MD5Hash token = hashOf("fresh token");
    // Answers the login, then refuses every connection.
    serve([&](const ReceivedRequest&) {
        ServerReply r = ok(Body().i32(2).i32(0).hash(token).hash(JO.GUID).bytes);
        r.stopListening = true;
        return r;
    });
    beginServerLogin(local.GUID, hashOf("secret"), false);
    ASSERT_TRUE(waitDone());
    // Success and failure are both reported: the login is stored in the profile before the
    // unlocked levels are asked for, so the connection error that follows fails the job without
    // undoing the login.
    EXPECT_TRUE(g_serverLoginInfo.succeeded);
    EXPECT_TRUE(failed());
    EXPECT_EQ(status(), "ERROR: Couldn't connect to server.");
    // "jo" and "JO" with the same online flag are one player, so the entry is renamed and none is
    // added.
    ASSERT_EQ(profiles().profiles.size(), before);
    PlayerProfile& now = profiles().getCurrentProfile();
    EXPECT_EQ(now.name, "JO");
    EXPECT_EQ(now.authToken, token);
    EXPECT_EQ(g_serverLoginInfo.passwordHash, MD5Hash());
    EXPECT_EQ(server->paths(), expectedPaths({"/RetrieveProfile"}));
}

TEST_F(ServerWorkersTest, SecretsNeverReachTheOutput) {
    MD5Hash token, digest;
    // Sixteen printable characters fill the digest, so its raw bytes can be searched for in the
    // output as text, besides the form that getString gives.
    std::memcpy(token.digest, "TOKEN-0123456789", 16);
    std::memcpy(digest.digest, "DIGEST-abcdefghi", 16);
    PlayerProfile jo;
    jo.name = "jo";
    jo.online = 1;
    jo.buildGUID();
    serveOperations({{"/RetrieveProfile", Body().i32(2).i32(0).hash(token).bytes},
                     {"/UpdateUnlockedLevels",
                      Body().i32(2).i32(0).i32(100).i32(0).i32(0).i32(0).i32(-1).i32(-1).bytes}});
    testing::internal::CaptureStdout();
    beginServerLogin(jo.GUID, digest, false);
    // The result is kept and asserted after the capture has ended; an ASSERT that returned in
    // between would leave stdout captured for the tests that follow.
    bool ended = waitDone();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(failed()) << status();
    for (const MD5Hash& secret : {token, digest}) {
        EXPECT_EQ(out.find(std::string(reinterpret_cast<const char*>(secret.digest), 16)), std::string::npos);
        EXPECT_EQ(out.find(secret.getString()), std::string::npos);
    }
    // The token did go out with the next request, and into the profile.
    EXPECT_EQ(server->requests()[1].body.substr(4, 16), std::string("TOKEN-0123456789"));
    EXPECT_EQ(profiles().getCurrentProfile().authToken, token);
}

TEST_F(ServerWorkersTest, CreatedPlayerIsAppendedAndMadeCurrent) {
    PlayerProfile neo;
    neo.name = "Neo";
    neo.online = 1;
    neo.buildGUID();
    size_t before = profiles().profiles.size();
    // This reply holds no GUID, so the new player keeps the one that was sent.
    serveOperations({{"/CreateProfile", Body().i32(2).i32(0).hash(hashOf("t")).bytes},
                     {"/UpdateUnlockedLevels",
                      Body().i32(2).i32(0).i32(100).i32(0).i32(0).i32(0).i32(-1).i32(-1).bytes}});
    beginServerLogin(neo.GUID, hashOf("pw"), true);
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed()) << status();
    EXPECT_TRUE(g_serverLoginInfo.succeeded);
    EXPECT_EQ(server->paths(), expectedPaths({"/CreateProfile", "/UpdateUnlockedLevels"}));
    ASSERT_EQ(profiles().profiles.size(), before + 1);
    EXPECT_EQ(profiles().getCurrentProfile().GUID, neo.GUID);
    EXPECT_EQ(profiles().getCurrentProfile().authToken, hashOf("t"));
}

// The frame loop shows the current profile every frame while a first online
// player is appended to a list that held only "Default" (the list grows and
// may move). ThreadSanitizer reports any read that is not under the lock.
TEST_F(ServerWorkersTest, TheCurrentProfileCanBeShownWhileALoginAddsAPlayer) {
    profiles().getCurrentProfile();  // as loaded: "Default" alone
    ASSERT_EQ(profiles().profiles.size(), 1u);
    PlayerProfile neo;
    neo.name = "Neo";
    neo.online = 1;
    neo.buildGUID();
    serveOperations({{"/CreateProfile", Body().i32(2).i32(0).hash(hashOf("t")).bytes},
                     {"/UpdateUnlockedLevels",
                      Body().i32(2).i32(0).i32(100).i32(0).i32(0).i32(0).i32(-1).i32(-1).bytes}});
    std::set<std::string> shown;
    beginServerLogin(neo.GUID, hashOf("pw"), true);
    while (!g_syncScoresStatus.done) {
        // Takes a copy and not the reference from getCurrentProfile, which could be left pointing
        // at freed memory when the list grows.
        shown.insert(copyOfCurrentProfile().name);
        std::this_thread::yield();
    }
    // The loop may stop before it has seen the result of the login; with the job done, one more
    // look has to find "Neo".
    shown.insert(copyOfCurrentProfile().name);
    EXPECT_FALSE(failed()) << status();
    EXPECT_EQ(shown.count("Neo"), 1u);
    for (const std::string& name : shown) EXPECT_TRUE(name == "Default" || name == "Neo") << name;
}

// What the exit does before it saves and frees the records.
TEST_F(ServerWorkersTest, EndingTheWorkCancelsAndJoinsTheWorker) {
    MD5Hash level = hashOf("level");
    addScore(level, hashOf("bob"), hashOf("r"), 3000, 2 | 4);
    serve([](const ReceivedRequest&) {
        ServerReply r;
        r.raw = "HTTP/1.0 200 OK\r\n\r\n";  // and then nothing, for as long as the client stays
        r.hold = true;
        return r;
    });
    beginSyncingScores();
    ASSERT_TRUE(server->waitForRequests(1));
    ASSERT_FALSE(g_syncScoresStatus.done);
    auto start = std::chrono::steady_clock::now();
    // Three seconds are allowed but less than one is accepted below: the cancel has to break off
    // the read, not wait for the limit to run out.
    EXPECT_TRUE(endServerWork(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(g_syncScoresStatus.done);
    EXPECT_EQ(runningConnectThreads(), 0);
    EXPECT_FALSE(failed());
    EXPECT_EQ(cache().levels[level].scores.size(), 1u);
    EXPECT_TRUE(endServerWork(0));  // nothing left to end
}

TEST_F(ServerWorkersTest, EndingTheWorkWaitsForAStuckConnectOnlyAsLongAsAllowed) {
    // A listener whose accept queue is full: a connect hangs until room is made.
    uint16_t port = 0;
    int listener = listenOnLoopback(0, port);
    ASSERT_GE(listener, 0);
    int filler = connectToLoopback(port);
    ASSERT_GE(filler, 0);
    g_config.entry("Online", "host").value = "127.0.0.1";
    g_config.entry("Online", "port").value = std::to_string(port);

    beginDownloadingReplays({});
    // Until its connect hangs: ended sooner, the worker would start none.
    const auto connecting = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (runningConnectThreads() == 0 && std::chrono::steady_clock::now() < connecting)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(runningConnectThreads(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(endServerWork(500));  // the worker ended; its connect thread did not
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // The connect runs on a thread of its own, so the worker can finish and set done while the
    // blocking call is still stuck. The false above reports the thread left behind.
    EXPECT_TRUE(g_syncScoresStatus.done);
    EXPECT_EQ(runningConnectThreads(), 1);

    // Room made: the late connection opens, is closed, and its thread ends.
    int first = accept(listener, nullptr, nullptr);
    // Accepting the filler frees its place, but the hanging connect gets it when the system sends
    // its request again, hence the long limit. The thread has to be gone before the test ends,
    // because the test above expects runningConnectThreads() to reach 0 and this one waits for it
    // to leave 0.
    EXPECT_TRUE(waitForConnectThreads(10000));
    close(first);
    close(filler);
    close(listener);
}

TEST_F(ServerWorkersTest, DownloadWithAnEmptyListAsksForNothing) {
    serveOperations({{"/GetReplays", Body().i32(2).i32(0).bytes}});
    beginDownloadingReplays({});
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed());
    EXPECT_EQ(status(), "Downloading replays...");
    ASSERT_EQ(server->paths(), expectedPaths({"/GetReplays"}));
    EXPECT_EQ(server->requests()[0].body, Body().i32(2).i32(0).bytes);
}

TEST_F(ServerWorkersTest, DownloadWritesTheReplays) {
    MD5Hash level = hashOf("level"), id;
    // replayFile fills id with the hash of the replay, which the score and the download list then
    // both name.
    const std::string replay = replayFile(level, "bob", 3000, id);
    addScore(level, hashOf("bob"), id, 3000, 2 | 4);
    std::vector<ReplayUploadInfo> list(1);
    list[0].replayHash = id;
    list[0].localFilename = "unnamedreplays/R.rep";
    serveOperations(
        {{"/GetReplays", Body().i32(2).i32(1).i32(static_cast<int32_t>(replay.size())).raw(replay).bytes}});
    beginDownloadingReplays(list);
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed()) << status();
    EXPECT_EQ(readFile("unnamedreplays/R.rep"), replay);
}

TEST_F(ServerWorkersTest, StartingAgainAfterAnErrorClearsIt) {
    serve([](const ReceivedRequest&) { return ok(""); });
    // Starting a server and dropping it again yields a port where nothing listens.
    uint16_t deadPort = server->port();
    server.reset();
    g_config.entry("Online", "port").value = std::to_string(deadPort);
    beginDownloadingReplays({});
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(failed());
    EXPECT_EQ(status(), "ERROR: Couldn't connect to server.");

    serveOperations({{"/GetReplays", Body().i32(2).i32(0).bytes}});
    beginDownloadingReplays({});
    // Checked before the wait: beginning a job has to clear the old error itself, so that a caller
    // who looks at once does not see it.
    EXPECT_FALSE(failed());
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed());
    EXPECT_EQ(status(), "Downloading replays...");
}

}  // namespace
