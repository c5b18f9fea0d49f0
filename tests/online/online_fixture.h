#pragma once
// Shared set-up of the score client tests: a fresh folder as the current
// directory (the user data root), the global resource list with its score
// cache and profiles, a clean sync status, and a loopback score server that
// the client finds through the "Online" settings.
#include <SDL_net.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "globalconfig.h"
#include "httprequest.h"
#include "loopbackserver.h"
#include "replay.h"
#include "resourcelist.h"
#include "scoreserver.h"
#include "serverworkers.h"
#include "syncscoresstatus.h"
#include "temp_dir_test.h"
#include "utils.h"

namespace vwtest {

class OnlineTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        oldDir = getWorkingDirectory();
        ASSERT_TRUE(setWorkingDirectory(tempDir()));
        ASSERT_EQ(SDLNet_Init(), 0);
        createGlobalResources();
        resetStatus();
    }
    void TearDown() override {
        // No worker may outlive the records it uses, nor any thread the test.
        EXPECT_TRUE(endServerWork(15000)) << "a thread of the score client is still running";
        EXPECT_EQ(runningConnectThreads(), 0);
        serverWorkTimeLimitMs = defaultTimeLimit;
        server.reset();
        freeGlobalResources();
        g_config.sections.erase("Online");
        setWorkingDirectory(oldDir);
        TempDirTest::TearDown();
    }

    void serve(LoopbackServer::Handler handler, ServerOptions options = ServerOptions()) {
        server.reset(new LoopbackServer(std::move(handler), 20000, std::move(options)));
        g_config.entry("Online", "host").value = "127.0.0.1";
        g_config.entry("Online", "port").value = std::to_string(server->port());
        loadScoreServerAddress();
    }

    static void resetStatus() {
        g_syncScoresStatus.cancelled = false;
        g_syncScoresStatus.error = false;
        g_syncScoresStatus.done = true;
        g_syncScoresStatus.setStatus("");
        g_syncScoresStatus.clearTimeLimit();
    }

    // Waits for the running worker; false when it did not end in time.
    static bool waitDone(int ms = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!g_syncScoresStatus.done) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static std::string status() { return g_syncScoresStatus.getStatus(); }
    static bool failed() { return g_syncScoresStatus.error; }

    ProfileManager& profiles() { return globalResources()->profileManager; }
    LevelHashTable& cache() { return globalResources()->levelHashTable; }

    // Adds a player and makes it current.
    PlayerProfile& addCurrentPlayer(const std::string& name, int online) {
        PlayerProfile p;
        p.name = name;
        p.online = online;
        p.buildGUID();
        if (online) p.authToken = hashOf("token of " + name);
        profiles().profiles.push_back(p);
        profiles().currentProfile = static_cast<int>(profiles().profiles.size()) - 1;
        return profiles().profiles.back();
    }

    // A completed local score of `player` on `level` with that replay.
    void addScore(const MD5Hash& level, const MD5Hash& player, const MD5Hash& replay, int time,
                  int flags = 2 | 8) {
        LevelScore s;
        s.time = time;
        s.flags = flags;
        s.playerGUID = player;
        s.replayHash = replay;
        cache().levels[level].scores.insert(s);
    }

    // The bytes of a genuine replay file of `player` on `level`; `id` gets its
    // identity.
    static std::string replayFile(const MD5Hash& level, const std::string& player, int time, MD5Hash& id) {
        Replay r;
        r.levelHash = level;
        r.playerName = player;
        r.playerGUID = hashOf(player);
        r.completed = true;
        r.time = time;
        PlayerState s;
        s.keyBits = PlayerState::KEY_BIT_LEFT;
        for (int i = 0; i < 130; ++i) r.addTick(s, false);
        std::vector<char> bytes = r.buildFile(time);
        id = r.replayHash;
        return std::string(bytes.begin(), bytes.end());
    }

    std::unique_ptr<LoopbackServer> server;
    std::string oldDir;
    const int defaultTimeLimit = serverWorkTimeLimitMs;
};

}  // namespace vwtest
