// Closing the window (SIGTERM arrives as the same request) ends the program on
// every screen, also while the score client waits for a server that never
// answers: the work is cancelled, and the orderly exit waits for its worker
// before it saves the player's records.
#include <SDL_net.h>

#include <functional>
#include <memory>

#include "loopbackserver.h"
#include "programstart.h"
#include "serverworkers.h"
#include "shell_fixture.h"
#include "syncscoresstatus.h"

namespace {

class ShellCloseTest : public apptest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(SDLNet_Init(), 0);
        // Takes each connection and never reads or answers it.
        vwtest::ServerOptions silent;
        silent.neverRead = true;
        server.reset(new vwtest::LoopbackServer([](const vwtest::ReceivedRequest&) { return vwtest::ok(""); },
                                                20000, silent));
        g_config.entry("Online", "host").value = "127.0.0.1";
        g_config.entry("Online", "port").value = std::to_string(server->port());
    }
    void TearDown() override {
        EXPECT_TRUE(endServerWork(15000)) << "a thread of the score client is still running";
        server.reset();
        g_syncScoresStatus.cancelled = false;
        g_syncScoresStatus.error = false;
        g_syncScoresStatus.setStatus("");
        g_syncScoresStatus.clearTimeLimit();
        ShellTest::TearDown();
    }
    std::unique_ptr<vwtest::LoopbackServer> server;
};

TEST_F(ShellCloseTest, CloseDuringServerWorkCancelsItAndLeaves) {
    std::vector<ReplayUploadInfo> wanted(1);
    wanted[0].replayHash = vwtest::hashOf("a stranger's run");
    wanted[0].localFilename = "unnamedreplays/" + wanted[0].replayHash.getString() + ".rep";
    struct Case {
        const char* name;
        ScreenId screen;
        std::function<void()> start;
        bool working;  // a worker waits for the server
    };
    const Case cases[] = {
        {"score sync", SCREEN_MAIN_MENU,
         [&] {
             mainMenu->state = MainMenu::SYNCING;
             beginSyncingScores();
         },
         true},
        {"the sync popup showing only an error", SCREEN_MAIN_MENU,
         [&] {
             mainMenu->state = MainMenu::SYNCING;
             setError("ERROR: Couldn't connect.");
         },
         false},
        {"login", SCREEN_PLAYER_SELECT,
         [&] {
             playerSelect->state = PlayerSelectMenu::PLAYER_COMMUNICATING;
             beginServerLogin(vwtest::hashOf("guid"), vwtest::hashOf("password"), false);
         },
         true},
        {"replay download", SCREEN_LEVEL_SELECT,
         [&] {
             levelSelect->state = LevelSelect::DOWNLOAD;
             beginDownloadingReplays(wanted);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_syncScoresStatus.error = false;
        g_syncScoresStatus.cancelled = false;
        shell->transition.cut(c.screen);
        c.start();
        EXPECT_EQ(g_syncScoresStatus.done.load(), !c.working);
        shell->closeRequested();
        EXPECT_EQ(shell->transition.next, SCREEN_EXIT);
        EXPECT_EQ(g_syncScoresStatus.cancelled.load(), c.working);
        // Well within the exit's wait for the worker.
        EXPECT_TRUE(endServerWork(3000));
        mainMenu->state = MainMenu::TAKING_INPUT;
        playerSelect->state = PlayerSelectMenu::PLAYER_LIST;
        levelSelect->state = LevelSelect::IDLE;
    }
}

// The exit's save after a close during a sync: the worker ended in time, so
// the records were saved and then freed.
TEST_F(ShellCloseTest, CloseDuringASyncSavesTheRecordsOnTheWayOut) {
    shell->transition.cut(SCREEN_MAIN_MENU);
    mainMenu->state = MainMenu::SYNCING;
    beginSyncingScores();
    shell->closeRequested();
    ASSERT_EQ(shell->transition.next, SCREEN_EXIT);
    orderlyExit();
    EXPECT_EQ(globalResources(), nullptr);  // freed only once no worker can use them
    for (const char* file : {"scorecache.dat", "profiles.dat", "config.ini"})
        EXPECT_TRUE(fileExists(file)) << file;
}

}  // namespace
