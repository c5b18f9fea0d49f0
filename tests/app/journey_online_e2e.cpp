// The online journeys against the loopback score server: an online player made
// in the program, a level won, two syncs; the second sync's list no longer
// holds the player's score, and the score and its replay stay. And a close
// during a sync that the server never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "journey_fixture.h"
#include "loopbackserver.h"
#include "serverreply.h"

namespace {

using vwtest::Body;
using vwtest::JourneyTest;
using vwtest::ReceivedRequest;
using vwtest::ServerReply;

// What the server answers: before the second sync it lists ten players faster
// than ours on the level and no longer needs any replay.
class ScoreServerScript {
public:
    explicit ScoreServerScript(const MD5Hash& level) : level(level) {}

    std::atomic<bool> playerDroppedFromList{false};

    ServerReply answer(const ReceivedRequest& r) {
        const auto is = [&](const char* op) {
            const std::string& p = r.path;
            return p.size() >= std::strlen(op) && p.compare(p.size() - std::strlen(op), std::string::npos, op) == 0;
        };
        if (is("/CreateProfile")) return vwtest::ok(Body().i32(2).i32(0).hash(vwtest::hashOf("zed's token")).bytes);
        if (is("/UpdateUnlockedLevels")) {
            Body b = Body().i32(2).i32(NUM_UNLOCK_TIERS);
            for (int i = 0; i < NUM_UNLOCK_TIERS; ++i) b.i32(-1);  // nothing more unlocked
            return vwtest::ok(b.bytes);
        }
        if (is("/GetScores")) {
            if (!playerDroppedFromList) return vwtest::ok(Body().i32(2).i32(0).bytes);
            Body b = Body().i32(2).i32(1).hash(level).i32(10);
            for (int i = 0; i < 10; ++i)
                b.i32(100 + i).hash(vwtest::hashOf("rival " + std::to_string(i))).hash(
                    vwtest::hashOf("rival replay " + std::to_string(i)));
            return vwtest::ok(b.bytes);
        }
        if (is("/GetNeededReplays")) {
            // The request: version, count, the replay identities offered.
            if (playerDroppedFromList || r.body.size() < 8) return vwtest::ok(Body().i32(2).i32(0).bytes);
            return vwtest::ok(Body().i32(2).raw(r.body.substr(4)).bytes);
        }
        if (is("/SubmitReplays")) {
            std::lock_guard<std::mutex> g(lock);
            submitted.push_back(r.body);
            return vwtest::ok(Body().i32(2).i32(0).bytes);
        }
        ServerReply missing;
        missing.raw = "HTTP/1.0 404 Not Found\r\n\r\n";
        return missing;
    }

    std::vector<std::string> submissions() {
        std::lock_guard<std::mutex> g(lock);
        return submitted;
    }

private:
    const MD5Hash level;
    std::mutex lock;
    std::vector<std::string> submitted;
};

TEST_F(JourneyTest, OnlinePlayerKeepsHisScoreWhenTheServerDropsIt) {
    const MD5Hash lift = writeLevel(vwtest::LIFT_LEVEL, customLevels() + "/Lift.quib");
    ScoreServerScript script(lift);
    vwtest::LoopbackServer server([&](const ReceivedRequest& r) { return script.answer(r); }, 15 * 60 * 1000);
    ASSERT_TRUE(writeFile(root + "/config.ini", std::string(SMALL_WINDOW) + "[Online]\nhost=127.0.0.1\nport=" +
                                                      std::to_string(server.port()) + "\n"));

    // Options -> Choose Profile -> Add Player -> Create Online Player.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(createOnlinePlayerInOptions("zed", "secret7"));
    screenshot("online-player-created");
    ASSERT_EQ(closeWindow(), 0) << output();
    ProfileManager profiles = loadProfiles();
    const PlayerProfile zed = profiles.getCurrentProfile();
    ASSERT_EQ(zed.name, "zed");
    ASSERT_EQ(zed.online & 1, 1);

    // The level won by the new player.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(winTheLiftFromTheBrowser());
    ASSERT_EQ(closeWindow(), 0) << output();
    const std::vector<std::string> replays = replayFiles(root + "/unnamedreplays");
    ASSERT_EQ(replays.size(), 1u);
    const std::string replayBytes = readFile(replays[0]);
    Replay won;
    won.load(replays[0]);
    ASSERT_EQ(won.loadStatus, Replay::LOADED);
    EXPECT_EQ(won.playerGUID, zed.GUID);

    // Two syncs from the main menu ("Sync Scores", the second row).
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(syncScoresFromMainMenu());
    screenshot("first-sync");
    const std::vector<std::string> sent = script.submissions();
    ASSERT_EQ(sent.size(), 1u) << "the won replay was not uploaded";
    EXPECT_NE(sent[0].find(replayBytes), std::string::npos);

    script.playerDroppedFromList = true;
    size_t from = output().size();
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitForOutput("END SYNC SCORES", 60, from)) << "the second sync did not end";
    ASSERT_TRUE(programTimePassed(1.5));
    screenshot("second-sync");
    ASSERT_EQ(closeWindow(), 0) << output();

    LevelHashTable cache = loadScoreCache();
    ASSERT_EQ(cache.levels.count(lift), 1u);
    int rivals = 0;
    const LevelScore* own = nullptr;
    for (const LevelScore& s : cache.levels[lift].scores) {
        if (s.playerGUID == zed.GUID) own = &s;
        else ++rivals;
    }
    EXPECT_EQ(rivals, 10) << "the second list was not taken";
    ASSERT_NE(own, nullptr) << "the player's score is gone";
    EXPECT_EQ(own->replayHash, won.replayHash);
    EXPECT_EQ(own->time, won.time);
    EXPECT_EQ(readFile(replays[0]), replayBytes) << "the player's replay is gone or changed";
}

// Closing the window (SIGTERM) while "Syncing Scores" waits for a server that
// never answers: the sync is cancelled and the program ends with its exit save.
TEST_F(JourneyTest, CloseDuringASyncLeavesWithTheExitSave) {
    vwtest::ServerOptions silent;
    silent.neverRead = true;
    vwtest::LoopbackServer server([](const ReceivedRequest&) { return vwtest::ok(""); }, 15 * 60 * 1000,
                                  silent);
    ASSERT_TRUE(writeFile(root + "/config.ini",
                          std::string(SMALL_WINDOW) +
                              "[Online]\nhost=127.0.0.1\nport=" + std::to_string(server.port()) + "\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(mainMenuRow(1));
    const size_t from = output().size();
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitForOutput("DOWNLOADING SCORES", 60, from)) << "the sync did not start";
    ASSERT_EQ(closeWindow(), 0) << "the close request was not obeyed\n" << output();
    EXPECT_TRUE(logHas("Engine exiting...")) << readFile(root + "/log.txt");
    EXPECT_TRUE(fileExists(root + "/scorecache.dat"));
    EXPECT_TRUE(fileExists(root + "/profiles.dat"));
}

}  // namespace
