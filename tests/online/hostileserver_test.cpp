// A score server that is broken or hostile: each case ends the work with an
// error status (or, for a cancel, quietly), changes no file and no record that
// it must not, and leaves no thread of the score client running (the fixture's
// tear-down checks that last part).
#include <algorithm>
#include <atomic>
#include <chrono>

#include "httprequest.h"
#include "online_fixture.h"
#include "serverreply.h"
#include "serverworkers.h"

using namespace vwtest;

namespace {

const std::string ROOT = "/vaultwing/vaultwingservice.asmx";
const char* TOO_LONG = "ERROR: The server took too long.";

class HostileServerTest : public OnlineTest {
protected:
    size_t scoreCount(const MD5Hash& level) {
        auto it = cache().levels.find(level);
        return it == cache().levels.end() ? 0 : it->second.scores.size();
    }
    // Starts a sync and waits for it; false when it did not end in `ms`,
    // a bound for a hang only: under ThreadSanitizer beside the rest of the
    // suite on a busy machine, the cancelled 16 MB upload took over 15 s, and
    // on a machine loaded ten times over, over 60 s.
    bool sync(int ms = 300000) {
        beginSyncingScores();
        return waitDone(ms);
    }
    static std::string replayEntry(const std::string& bytes) {
        return Body().i32(static_cast<int32_t>(bytes.size())).raw(bytes).bytes;
    }
};

TEST_F(HostileServerTest, ScoresForLevelsNeverAskedForAreIgnored) {
    MD5Hash asked = hashOf("asked"), stray = hashOf("stray"), ann = hashOf("ann");
    addScore(asked, profiles().getCurrentProfile().GUID, hashOf("mine"), 3000);
    std::string body = Body()
                           .i32(2)
                           .i32(2)
                           .hash(stray)
                           .i32(1)
                           .i32(1000)
                           .hash(ann)
                           .hash(hashOf("r1"))
                           .hash(asked)
                           .i32(1)
                           .i32(2000)
                           .hash(ann)
                           .hash(hashOf("r2"))
                           .bytes;
    serve([body](const ReceivedRequest&) { return ok(body); });
    ASSERT_TRUE(sync());
    EXPECT_TRUE(failed());
    EXPECT_EQ(status(), "ERROR: The server sent scores\nfor levels not asked for.");
    EXPECT_EQ(cache().levels.count(stray), 0u);
    EXPECT_EQ(scoreCount(asked), 2u);  // the level asked for takes its score
    // The error ends the sync: nothing is offered or uploaded.
    EXPECT_EQ(server->paths(), std::vector<std::string>{ROOT + "/GetScores"});
}

TEST_F(HostileServerTest, ScoresWithAnEmptyCacheAddNoLevel) {
    serve([](const ReceivedRequest&) {
        return ok(
            Body().i32(2).i32(1).hash(hashOf("x")).i32(1).i32(1).hash(hashOf("p")).hash(hashOf("r")).bytes);
    });
    ASSERT_TRUE(sync());
    EXPECT_TRUE(failed());
    // Exactly 16 bytes asked for no level at all.
    EXPECT_EQ(server->requests()[0].body, Body().i32(2).i32(10).i32(1).i32(0).bytes);
    EXPECT_TRUE(cache().levels.empty());
}

// Replies that end the sync at its first request, whatever they hold.
TEST_F(HostileServerTest, TransportFailuresChangeNothing) {
    MD5Hash level = hashOf("level");
    addScore(level, hashOf("bob"), hashOf("r"), 3000, 2 | 4);
    const std::string good =
        Body().i32(2).i32(1).hash(level).i32(1).i32(10).hash(hashOf("cy")).hash(hashOf("c")).bytes;
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    struct Case {
        const char* name;
        ServerReply reply;
        std::string message;
        int timeLimitMs = 120000;  // the work's own unless the case is about it
    };
    ServerReply overCap;
    overCap.raw = head + Body().i32(2).i32(0).bytes + std::string(MAX_REPLY_BYTES, 'x');
    ServerReply drip;
    drip.raw = head + good + std::string(1000, '\0');  // would take 20 s
    drip.dripMs = 20;
    ServerReply cutPolitely;
    cutPolitely.raw = head + good.substr(0, good.size() - 10);
    ServerReply cutRudely;
    cutRudely.raw = head + good.substr(0, 20);
    cutRudely.reset = true;
    ServerReply brokenOK;
    brokenOK.raw = "HTTP/1.0 500 BROKEN\r\n\r\n" + good;
    const Case cases[] = {
        {"a reply over the cap", overCap, "ERROR: Couldn't read response."},
        {"a reply dripped a byte at a time", drip, TOO_LONG, 1500},
        {"closed mid-reply", cutPolitely, "ERROR: Internal server error."},
        {"reset mid-reply", cutRudely, "ERROR: Couldn't read response."},
        {"a failure whose text holds OK", brokenOK, "ERROR: Internal server error."},
    };
    for (const Case& c : cases) {
        resetStatus();
        serverWorkTimeLimitMs = c.timeLimitMs;
        ServerReply reply = c.reply;
        serve([reply](const ReceivedRequest&) { return reply; });
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(sync()) << c.name;
        // The drip alone would take 20 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12)) << c.name;
        EXPECT_TRUE(failed()) << c.name;
        EXPECT_EQ(status(), c.message) << c.name;
        ASSERT_EQ(scoreCount(level), 1u) << c.name;
        EXPECT_EQ(cache().levels[level].scores.begin()->replayHash, hashOf("r")) << c.name;
        EXPECT_EQ(server->paths(), std::vector<std::string>{ROOT + "/GetScores"}) << c.name;
    }
}

// A list that repeats the asked level, or gives it more scores than the cache
// keeps, is refused whole before any merge, and is summed up in a few lines
// rather than traced score by score. The most the cache keeps still merges.
TEST_F(HostileServerTest, ScoreListsHeavierThanTheCacheKeepsAreDamaged) {
    const MD5Hash level = hashOf("level");
    addScore(level, hashOf("bob"), hashOf("r"), 3000, 2 | 4);
    auto scores = [](int n, const std::string& tag) {
        Body b;
        for (int i = 0; i < n; ++i)
            b.i32(1000 + i)
                .hash(hashOf(tag + " player " + std::to_string(i)))
                .hash(hashOf(tag + std::to_string(i)));
        return b.bytes;
    };
    Body repeated;
    repeated.i32(2).i32(300);
    for (int i = 0; i < 300; ++i) repeated.hash(level).i32(1).raw(scores(1, "again " + std::to_string(i)));
    const int limit = LevelData::SERVER_SCORES_LIMIT;
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"the asked level listed 300 times", repeated.bytes},
        {"one score more than the cache keeps",
         Body().i32(2).i32(1).hash(level).i32(limit + 1).bytes + scores(limit + 1, "over")},
        {"3000 scores for one level",
         Body().i32(2).i32(1).hash(level).i32(3000).bytes + scores(3000, "flood")},
    };
    for (const Case& c : cases) {
        resetStatus();
        const std::string body = c.body;
        serve([body](const ReceivedRequest&) { return ok(body); });
        testing::internal::CaptureStdout();
        const bool ended = sync();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended) << c.name;
        EXPECT_TRUE(failed()) << c.name;
        EXPECT_EQ(status(), "ERROR: Internal server error.") << c.name;
        ASSERT_EQ(scoreCount(level), 1u) << c.name;
        const LevelScore& kept = *cache().levels[level].scores.begin();
        EXPECT_EQ(kept.replayHash, hashOf("r")) << c.name;
        EXPECT_FALSE(kept.stale) << c.name;
        EXPECT_EQ(server->paths(), std::vector<std::string>{ROOT + "/GetScores"}) << c.name;
        EXPECT_LT(std::count(printed.begin(), printed.end(), '\n'), 40) << c.name;
    }

    resetStatus();
    const std::string full = Body().i32(2).i32(1).hash(level).i32(limit).bytes + scores(limit, "best");
    serve([full](const ReceivedRequest&) { return ok(full); });
    ASSERT_TRUE(sync());
    EXPECT_FALSE(failed()) << status();
    EXPECT_EQ(scoreCount(level), static_cast<size_t>(limit));  // bob's score, not listed again, is gone
}

TEST_F(HostileServerTest, ServerThatNeverReadsTheRequestRunsOutOfTime) {
    ServerOptions deaf;
    deaf.neverRead = true;
    serve([](const ReceivedRequest&) { return ok(""); }, deaf);
    // Far more than the line holds: the sends must wait for room.
    const std::string body(32 << 20, 'u');
    g_syncScoresStatus.setStatus("Uploading 1 replays");
    g_syncScoresStatus.setTimeLimit(1500);
    auto start = std::chrono::steady_clock::now();
    std::string response;
    int result = httpRequest("127.0.0.1", server->port(), ROOT + "/SubmitReplays", "POST", body, response);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    EXPECT_EQ(result, HTTP_TIMED_OUT);
    setErrorFromResponse(result, response);
    EXPECT_EQ(status(), TOO_LONG);
}

TEST_F(HostileServerTest, CancelBetweenTwoSendChunksStopsTheUpload) {
    PlayerProfile& ann = addCurrentPlayer("ann", 1);
    const PlayerProfile before = ann;
    MD5Hash r1 = hashOf("r1");
    addScore(hashOf("level1"), ann.GUID, r1, 3000);
    ASSERT_EQ(createDirectory("unnamedreplays"), 0);
    const size_t fileSize = 16 << 20;
    ASSERT_TRUE(writeFile("unnamedreplays/" + r1.getString() + ".rep", std::string(fileSize, 'q')));
    auto most = std::make_shared<std::atomic<size_t>>(0);
    ServerOptions options;
    // The upload is the one large request: once part of it is in, cancel.
    options.onRequestBytes = [most](size_t n) {
        if (n > *most) *most = n;
        if (n > 100000) g_syncScoresStatus.cancelled = true;
    };
    serve(
        [r1](const ReceivedRequest& r) {
            if (r.path == ROOT + "/GetNeededReplays") return ok(Body().i32(2).i32(1).hash(r1).bytes);
            return ok(Body().i32(2).i32(0).bytes);
        },
        options);
    ASSERT_TRUE(sync());
    EXPECT_FALSE(failed());
    EXPECT_EQ(status(), "Uploading 1 replays");
    EXPECT_LT(most->load(), fileSize);
    // The upload never arrived whole, and nothing followed it.
    EXPECT_EQ(server->paths(), (std::vector<std::string>{ROOT + "/GetScores", ROOT + "/GetNeededReplays"}));
    const PlayerProfile& now = profiles().getCurrentProfile();
    EXPECT_EQ(now.GUID, before.GUID);
    for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) EXPECT_EQ(now.unlocked[i], before.unlocked[i]);
    EXPECT_EQ(readFile("unnamedreplays/" + r1.getString() + ".rep").size(), fileSize);
}

TEST_F(HostileServerTest, DownloadsThatAreNotTheAskedReplayAreNotWritten) {
    ASSERT_EQ(createDirectory("unnamedreplays"), 0);
    MD5Hash level = hashOf("level"), other = hashOf("other level");
    MD5Hash asked, elsewhere, sibling;
    const std::string askedBytes = replayFile(level, "bob", 3000, asked);
    const std::string elsewhereBytes = replayFile(other, "cy", 4000, elsewhere);
    const std::string siblingBytes = replayFile(level, "dee", 5000, sibling);
    // A genuine replay of another level, listed here under this one.
    addScore(level, hashOf("cy"), elsewhere, 4000, 2 | 4);
    addScore(level, hashOf("bob"), asked, 3000, 2 | 4);

    std::string tampered = askedBytes;
    tampered[40] ^= 1;  // content changed, trailer kept
    std::string pasted = siblingBytes;
    pasted.replace(pasted.size() - 16, 16, reinterpret_cast<const char*>(asked.digest), 16);
    struct Case {
        const char* name;
        MD5Hash id;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a replay at all", asked, std::string(200, 'j')},
        {"another replay", asked, siblingBytes},
        {"changed after its digest was taken", asked, tampered},
        {"the asked identity pasted onto another replay", asked, pasted},
        {"a replay of another level", elsewhere, elsewhereBytes},
    };
    for (const Case& c : cases) {
        resetStatus();
        std::vector<ReplayUploadInfo> list(1);
        list[0].replayHash = c.id;
        list[0].localFilename = "unnamedreplays/" + c.id.getString() + ".rep";
        std::string body = Body().i32(2).i32(1).raw(replayEntry(c.bytes)).bytes;
        serve([body](const ReceivedRequest&) { return ok(body); });
        beginDownloadingReplays(list);
        ASSERT_TRUE(waitDone()) << c.name;
        EXPECT_TRUE(failed()) << c.name;
        EXPECT_EQ(status(), "ERROR: 1 downloaded replay was\nnot the one asked for.") << c.name;
        EXPECT_FALSE(fileExists(list[0].localFilename)) << c.name;
        EXPECT_EQ(scoreCount(level), 2u) << c.name;
    }

    // With a good one beside a bad one, the good one is still written.
    resetStatus();
    std::vector<ReplayUploadInfo> list(2);
    list[0].replayHash = asked;
    list[0].localFilename = "unnamedreplays/good.rep";
    list[1].replayHash = elsewhere;
    list[1].localFilename = "unnamedreplays/bad.rep";
    std::string body = Body().i32(2).i32(2).raw(replayEntry(askedBytes)).raw(replayEntry(siblingBytes)).bytes;
    serve([body](const ReceivedRequest&) { return ok(body); });
    beginDownloadingReplays(list);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(status(), "ERROR: 1 downloaded replay was\nnot the one asked for.");
    EXPECT_EQ(readFile("unnamedreplays/good.rep"), askedBytes);
    EXPECT_FALSE(fileExists("unnamedreplays/bad.rep"));
}

}  // namespace
