// The game's own score client (src/online, its workers as the menus start
// them) against the real server on 127.0.0.1: every operation goes through the
// client's own request bytes and reply readers, so the server is proved to take
// exactly what the client sends and to answer what it reads.
#include <cstring>

#include "../online/online_fixture.h"
#include "scoredatalock.h"
#include "server_fixture.h"

using namespace vwtest;

namespace {

class RealClientTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        gosu = {hashOf("gosu 1"), hashOf("gosu 2")};
        LevelTiers tiers;
        tiers.tiers[3] = gosu;
        tiers.tiers[4] = {hashOf("zesty 1")};
        real.reset(new TestServer(path("scores.sqlite"), tiers));
        g_config.entry("Online", "host").value = "127.0.0.1";
        g_config.entry("Online", "port").value = std::to_string(real->port);
    }
    void TearDown() override {
        OnlineTest::TearDown();
        real.reset();
    }

    // Logs in through the player selection's worker; true when it succeeded.
    bool login(const std::string& name, const std::string& password, bool create) {
        PlayerProfile p;
        p.name = name;
        p.online = 1;
        p.buildGUID();
        MD5Hash digest = hashOf("password " + password);
        beginServerLogin(p.GUID, digest, create);
        EXPECT_TRUE(waitDone());
        return g_serverLoginInfo.succeeded;
    }

    // A won run of the current player on `level`, saved where the game keeps
    // it and entered in the score cache as a local score.
    std::vector<uint8_t> winLevel(const MD5Hash& level, int timeMs, int seed) {
        ScoreDataLock lock;
        PlayerProfile& me = profiles().getCurrentProfile();
        std::vector<uint8_t> bytes = replayBytes(level, me.GUID, timeMs, seed);
        MD5Hash id = replayIdentity(bytes);
        createDirectory("unnamedreplays");
        EXPECT_TRUE(writeFile("unnamedreplays/" + id.getString() + ".rep", asString(bytes)));
        addScore(level, me.GUID, id, timeMs);
        return bytes;
    }

    void sync() {
        beginSyncingScores();
        ASSERT_TRUE(waitDone());
        EXPECT_FALSE(failed()) << status();
    }

    std::vector<MD5Hash> gosu;
    std::unique_ptr<TestServer> real;
};

TEST_F(RealClientTest, LoginsKeepTheServersLetterCaseAndRefuseWhatTheyMust) {
    ASSERT_TRUE(login("AceFlyer", "one", true));
    EXPECT_EQ(profiles().getCurrentProfile().name, "AceFlyer");
    MD5Hash token = profiles().getCurrentProfile().authToken;
    EXPECT_NE(token, MD5Hash());

    struct Case {
        const char* name;
        const char* password;
        bool create;
        const char* message;
    } cases[] = {
        {"aceflyer", "two", true, "User already exists."},
        {"ACEFLYER", "two", false, "Unable to login."},
        {"nobody", "one", false, "Unable to login."},
        {"bad name", "one", true, "User name contains invalid characters."},
    };
    for (const Case& c : cases) {
        resetStatus();
        EXPECT_FALSE(login(c.name, c.password, c.create)) << c.name;
        EXPECT_EQ(status(), c.message) << c.name;
    }
    // Retrieved in another letter case: the account's own case comes back.
    resetStatus();
    ASSERT_TRUE(login("ACEFLYER", "one", false));
    EXPECT_EQ(profiles().getCurrentProfile().name, "AceFlyer");
    EXPECT_NE(profiles().getCurrentProfile().authToken, token) << "each login its own token";
}

TEST_F(RealClientTest, ASyncUploadsVerifiedRunsThatOthersSeeAndDownloadByteForByte) {
    ASSERT_TRUE(login("Ace", "pw", true));
    real->verifier.win(gosu[0]);
    std::vector<uint8_t> won = winLevel(gosu[0], 41234, 1);
    std::vector<uint8_t> forged = winLevel(hashOf("a level nobody wins"), 999, 2);
    sync();
    EXPECT_EQ(real->verifier.calls, 2);
    EXPECT_TRUE(real->logHas("refused: time mismatch")) << "a refusal is logged with its reason";
    std::vector<StoredScore> listed;
    ASSERT_EQ(real->store.runs().bestScores(gosu[0], 10, listed), StoreStatus::Ok);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].timeMs, 41234);

    // Synced again: nothing is uploaded twice, the refused run included.
    sync();
    EXPECT_EQ(real->verifier.calls, 2);

    // Another player sees Ace's time and fetches the run.
    resetStatus();
    ASSERT_TRUE(login("Bee", "pw", true));
    {
        ScoreDataLock lock;
        cache().levels[gosu[0]];  // a level Bee has on disk
        cache().levels[hashOf("a level nobody wins")];
    }
    sync();
    MD5Hash aceRun = replayIdentity(won);
    std::vector<ReplayUploadInfo> wanted;
    {
        ScoreDataLock lock;
        // The cache still holds Ace's own runs (one process plays both
        // players); what came from the server carries flag 4.
        std::vector<LevelScore> fromServer;
        for (const auto& l : cache().levels)
            for (const LevelScore& s : l.second.scores)
                if (s.flags & 4) fromServer.push_back(s);
        ASSERT_EQ(fromServer.size(), 1u) << "only the verified run is listed";
        EXPECT_EQ(fromServer[0].replayHash, aceRun);
        EXPECT_EQ(fromServer[0].time, 41234);
        ReplayUploadInfo info;
        info.replayHash = aceRun;
        info.localFilename = "downloads/" + aceRun.getString() + ".rep";
        wanted.push_back(info);
        info.replayHash = replayIdentity(forged);
        info.localFilename = "downloads/forged.rep";
        wanted.push_back(info);
    }
    beginDownloadingReplays(wanted);
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(failed()) << status();
    EXPECT_EQ(readFile(path("downloads/" + aceRun.getString() + ".rep")), asString(won));
    EXPECT_EQ(readFile(path("downloads/forged.rep")), "") << "a refused run is never served";
}

TEST_F(RealClientTest, WinsCoveringEveryGosuLevelOpenZestyAtTheNextSync) {
    ASSERT_TRUE(login("Cat", "pw", true));
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[4], -1);
    for (const MD5Hash& l : gosu) real->verifier.win(l);
    winLevel(gosu[0], 5000, 1);
    sync();
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[4], -1) << "one Gosu level is not all of them";
    winLevel(gosu[1], 6000, 2);
    sync();
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[4], 0);
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[5], -1);

    // A token the server never gave raises nothing.
    resetStatus();
    ASSERT_TRUE(login("Dog", "pw", true));
    {
        ScoreDataLock lock;
        profiles().getCurrentProfile().authToken = hashOf("forged token");
    }
    beginSyncingScores();
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[4], -1);
    EXPECT_EQ(profiles().getCurrentProfile().unlocked[5], -1);
}

}  // namespace
