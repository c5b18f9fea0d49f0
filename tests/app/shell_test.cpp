#include <string>
#include <vector>

#include "exfat_folder.h"
#include "file_size_limit.h"
#include "held_keys_input.h"
#include "keybindings.h"
#include "shell_fixture.h"

namespace {

using apptest::ShellTest;

TEST_F(ShellTest, StartsOnTheMainMenu) {
    EXPECT_EQ(shell->transition.current, SCREEN_MAIN_MENU);
    EXPECT_EQ(shell->returnScreen, SCREEN_LEVEL_SELECT);
    EXPECT_TRUE(shell->prepareLevelEndScreen);
    EXPECT_EQ(shell->attractTimer, 99999.0f);
}

// Entering a menu screen ends the campaign run; the game screens, the level end
// and the attract replay keep it.
TEST_F(ShellTest, MenuScreensEndTheCampaignRun) {
    struct Case {
        ScreenId target;
        bool endsRun;
    } cases[] = {
        {SCREEN_OPTIONS, true},    {SCREEN_PLAY_GAME_MENU, true},  {SCREEN_GAME, false},
        {SCREEN_LEVEL_END, false}, {SCREEN_ATTRACT_REPLAY, false}, {SCREEN_EXIT, false},
    };
    for (const Case& c : cases) {
        run->active = true;
        run->timeUsed = 1234;
        shell->goToScreen(c.target);
        EXPECT_EQ(shell->transition.next, c.target);
        EXPECT_EQ(run->active, !c.endsRun) << c.target;
        EXPECT_EQ(run->timeUsed, c.endsRun ? 0 : 1234) << c.target;
    }
}

// A build without a screen's object never goes there.
TEST_F(ShellTest, ScreensWithoutAnObjectAreUnreachable) {
    Shell::Screens only;
    only.game = game.get();
    only.mainGame = run.get();
    Shell bare(only);
    const ScreenId absent[] = {SCREEN_LEVEL_SELECT,
                               SCREEN_EDITOR,
                               SCREEN_PLAYTEST,
                               SCREEN_PLAYER_SELECT,
                               SCREEN_OPTIONS,
                               SCREEN_PLAY_GAME_MENU,
                               SCREEN_CREDITS,
                               SCREEN_CONTINUE,
                               SCREEN_GAME_END,
                               SCREEN_LEVEL_END,
                               SCREEN_VIDEO_OPTIONS,
                               7,
                               16,
                               -1};
    for (ScreenId id : absent) {
        run->active = true;
        bare.goToScreen(id);
        EXPECT_EQ(bare.transition.current, SCREEN_MAIN_MENU) << id;
        EXPECT_FALSE(bare.transition.running()) << id;
        EXPECT_TRUE(run->active) << id;
    }
    bare.goToScreen(SCREEN_EXIT);
    EXPECT_EQ(bare.transition.next, SCREEN_EXIT);
}

TEST_F(ShellTest, PlayGameMenuOpensOnItsTierPageAfterARun) {
    playGameMenu->state = PlayGameMenu::MODE_PAGE;
    playGameMenu->startTimer = 0.7f;
    shell->backToDifficultyChoice();
    EXPECT_EQ(playGameMenu->state, PlayGameMenu::TIER_PAGE);
    EXPECT_EQ(playGameMenu->startTimer, 0);
}

// Escape in the same frame as a choice: both changes run and the main menu,
// requested last, wins from "no screen".
TEST_F(ShellTest, OptionsEscapeWithAChoice) {
    shell->transition.cut(SCREEN_OPTIONS);
    shell->optionsResult(1, true);  // video options is absent here: refused
    EXPECT_EQ(shell->transition.next, SCREEN_MAIN_MENU);
    shell->transition.cut(SCREEN_OPTIONS);
    shell->goToScreen(SCREEN_PLAY_GAME_MENU);
    shell->optionsResult(-1, true);
    EXPECT_EQ(shell->transition.previous, SCREEN_TRANSITION);
    EXPECT_EQ(shell->transition.next, SCREEN_MAIN_MENU);
}

TEST_F(ShellTest, BrowserStartsByExtension) {
    writeWinningLevel("lev/Noob/one.quib");
    shell->startFromBrowser("lev/Noob/one.quib", 7);
    EXPECT_EQ(shell->transition.next, SCREEN_GAME);
    EXPECT_FALSE(shell->playingReplay);
    EXPECT_EQ(game->level.loadResult, 0);
    EXPECT_EQ(game->mode, MODE_LIVE);

    ShellTest::settle();
    shell->transition.cut(SCREEN_LEVEL_SELECT);
    shell->startFromBrowser("lev/Noob/one.txt", 7);  // nothing starts
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_SELECT);

    // A replay that does not load starts nothing either (browserflow_test.cpp).
    shell->returnScreen = SCREEN_LEVEL_END;
    shell->startFromBrowser("lev/Named Replays/missing.rep", 7);
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_SELECT);
    EXPECT_FALSE(shell->transition.running());
    EXPECT_FALSE(shell->playingReplay);
    EXPECT_EQ(shell->lastReplayPath, "");
    EXPECT_EQ(shell->returnScreen, SCREEN_LEVEL_END);
}

TEST_F(ShellTest, WonBrowserLevelShowsTheLevelEndScreenAtOnce) {
    writeWinningLevel("lev/Noob/one.quib");
    shell->startFromBrowser("lev/Noob/one.quib", 1);
    settle();
    playOut();
    ASSERT_TRUE(game->won);
    shell->gameEnded();
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_END);
    EXPECT_EQ(shell->transition.previous, SCREEN_GAME);
    EXPECT_EQ(levelEnd->levelName, "one");
    EXPECT_TRUE(fileExists("lev/Named Replays/Last Replay.rep"));
}

// A key pressed in the frame that ends an attempt was meant for the game: the
// level-end screen, which a won browser level or replay shows at once, takes
// keys from the next frame on.
TEST_F(ShellTest, KeysOfTheFrameThatEndsAnAttemptStayWithTheGame) {
    writeWinningLevel("lev/Noob/one.quib");
    for (const char* chosen : {"lev/Noob/one.quib", "lev/Named Replays/Last Replay.rep"}) {
        SCOPED_TRACE(chosen);
        shell->transition.cut(SCREEN_LEVEL_SELECT);
        shell->startFromBrowser(chosen, 1);
        settle();
        clearKeys();
        device->frameLength = 0.25f;
        // The countdown (or a replay's camera pull-in) runs out without a tick.
        for (int i = 0; i < 100 && (game->state == STATE_READY_GO || game->state == STATE_RESUMING); ++i)
            shell->updateGames(0.25f, *keys);
        ASSERT_EQ(game->state, STATE_RUNNING);
        ASSERT_FALSE(game->levelOver);

        // Game, then level-end screen, in the order of the shell's frame.
        for (int key : {KEY_RETURN, KEY_DOWN}) keys->currentState[key] = 1;
        shell->updateGames(0.25f, *keys);
        ASSERT_TRUE(game->won);
        ASSERT_EQ(shell->transition.current, SCREEN_LEVEL_END);
        EXPECT_EQ(levelEnd->update(0.25f), LevelEndMenu::NOTHING);
        EXPECT_EQ(levelEnd->menu.selection, 0);

        // Pressed again, in a frame of its own once the screen has been seen
        // long enough to be read, Return takes the first item.
        clearKeys();
        for (int i = 0; i < 100 && levelEnd->menu.inputDelay.holding(); ++i)
            EXPECT_EQ(levelEnd->update(0.25f), LevelEndMenu::NOTHING);
        keys->currentState[KEY_RETURN] = 1;
        EXPECT_EQ(levelEnd->update(0.25f), levelEnd->menu.items[0].id);
        clearKeys();
    }
}

TEST_F(ShellTest, CampaignWinUnlocksAdvancesAndFinishes) {
    writeWinningLevel("lev/Noob/a.quib");
    writeWinningLevel("lev/Noob/b.quib");
    shell->startCampaign(1, false);
    EXPECT_TRUE(run->active);
    EXPECT_EQ(game->levelNumber, 1);
    EXPECT_EQ(shell->campaignLevelPath(), "lev/Noob/a.quib");
    settle();
    playOut();
    shell->gameEnded();
    PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
    EXPECT_GE(p.unlocked[1], 1);
    EXPECT_TRUE(fileExists("profiles.dat"));
    EXPECT_EQ(run->levelIndex, 1);
    EXPECT_EQ(levelEnd->levelNumber, 1);  // the level just played
    EXPECT_EQ(levelEnd->levelCount, 2);

    shell->levelEndResult(LevelEndMenu::CONTINUE);
    EXPECT_EQ(game->levelNumber, 2);
    EXPECT_EQ(game->level.name, "b");
    settle();
    playOut();
    shell->gameEnded();
    EXPECT_TRUE(run->finished);

    p.saves[1].levelIndex = 1;
    run->continuesUsed = 2;
    shell->levelEndResult(LevelEndMenu::CONTINUE);
    EXPECT_EQ(p.saves[1].levelIndex, -1);  // no saved run once the tier is done
    EXPECT_EQ(shell->transition.next, SCREEN_GAME_END);
    EXPECT_EQ(gameEnd->difficulty, 1);
    EXPECT_EQ(gameEnd->continuesUsed, 2);
    settle();
    shell->gameEndResult(0);
    EXPECT_EQ(shell->transition.current, SCREEN_GAME_END);
    shell->gameEndResult(1);
    EXPECT_EQ(shell->transition.next, SCREEN_PLAY_GAME_MENU);
    EXPECT_EQ(playGameMenu->state, PlayGameMenu::TIER_PAGE);
}

// A death with no life left goes straight to the continue screen; yes restarts
// the level behind it and the game begins when it has faded out.
TEST_F(ShellTest, LastLifeLostShowsTheContinueScreen) {
    writeWinningLevel("lev/Noob/a.quib");
    shell->startCampaign(1, false);
    settle();
    run->timeUsed = 3000;
    game->lives = -1;
    game->levelOver = game->died = true;
    game->won = false;
    shell->gameEnded();
    EXPECT_EQ(shell->transition.current, SCREEN_CONTINUE);
    EXPECT_EQ(shell->transition.previous, SCREEN_LEVEL_END);
    EXPECT_EQ(continueMenu->totalTime, 3000);
    EXPECT_FALSE(shell->isScreenActive(SCREEN_LEVEL_END));

    shell->continueResult(ContinueMenu::FADED_IN);
    EXPECT_FALSE(game->levelOver);  // restarted behind the screen
    shell->continueResult(ContinueMenu::YES);
    EXPECT_EQ(run->timeUsed, 18000);
    EXPECT_EQ(game->lives, 2);
    shell->continueResult(ContinueMenu::FADED_OUT);
    EXPECT_EQ(shell->transition.current, SCREEN_GAME);  // at once, no flash
}

TEST_F(ShellTest, CreditsFromTheOptionsAndBack) {
    shell->transition.cut(SCREEN_OPTIONS);
    credits->scroll = 500;
    shell->optionsResult(OptionsMenu::CREDITS, false);
    EXPECT_EQ(shell->transition.next, SCREEN_CREDITS);
    EXPECT_EQ(credits->scroll, 100);  // restarted
    settle();
    shell->creditsResult(-1);
    EXPECT_EQ(shell->transition.current, SCREEN_CREDITS);
    shell->creditsResult(0);
    EXPECT_EQ(shell->transition.next, SCREEN_OPTIONS);
}

// A saved run whose level lies outside the tier (the folder lost levels since,
// or a damaged record) is not started: the run stays saved as it was, in memory
// and through the exit's save, and the menu stays and tells the player why on
// screen. "Start New" plays the tier from its first level.
TEST_F(ShellTest, SavedRunPastTheEndOfTheTierIsKept) {
    writeWinningLevel("lev/Noob/a.quib");
    ProfileManager& profiles = globalResources()->profileManager;
    PlayerProfile& p = profiles.getCurrentProfile();
    for (int index : {5, 1, -7}) {
        shell->transition.cut(SCREEN_PLAY_GAME_MENU);
        p.saves[1].levelIndex = index;
        p.saves[1].lives = 0;
        p.saves[1].timeUsed = 99000;
        testing::internal::CaptureStdout();
        shell->startCampaign(1, true);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("The saved Noob run is at level " + std::to_string(index + 1) + " of 1"),
                  std::string::npos)
            << index << ": " << out;
        EXPECT_NE(shell->menuNotice.find("Start New"), std::string::npos)
            << index << ": " << shell->menuNotice;
        EXPECT_FALSE(run->active) << index;
        EXPECT_NE(shell->transition.next, SCREEN_GAME) << index;
        EXPECT_EQ(playGameMenu->state, PlayGameMenu::TIER_PAGE) << index;
        EXPECT_EQ(p.saves[1].levelIndex, index);
        EXPECT_EQ(p.saves[1].lives, 0);
        EXPECT_EQ(p.saves[1].timeUsed, 99000);
    }
    ASSERT_TRUE(profiles.save("profiles.dat"));
    ProfileManager reread;
    reread.load("profiles.dat");
    EXPECT_EQ(reread.getCurrentProfile().saves[1].levelIndex, -7);
    EXPECT_EQ(reread.getCurrentProfile().saves[1].timeUsed, 99000);

    shell->startCampaign(1, false);
    EXPECT_TRUE(shell->menuNotice.empty()) << shell->menuNotice;
    EXPECT_EQ(run->levelIndex, 0);
    EXPECT_EQ(run->timeUsed, 0);
    EXPECT_EQ(game->lives, MainGame::START_LIVES);
    EXPECT_EQ(game->level.loadResult, 0);
    EXPECT_EQ(shell->transition.next, SCREEN_GAME);
}

// A tier's sub-folders, replays and files of other kinds are no levels: a run
// plays the ".quib" files alone and ends after the last of them.
TEST_F(ShellTest, CampaignPlaysOnlyTheTiersLevelFiles) {
    writeWinningLevel("lev/Noob/a.quib");
    writeWinningLevel("lev/Noob/b.quib");
    ASSERT_TRUE(createDirectories("lev/Noob/extra"));
    writeWinningLevel("lev/Noob/extra/c.quib");
    ASSERT_TRUE(writeFile(path("lev/Noob/notes"), "hand-written notes"));
    ASSERT_TRUE(writeFile(path("lev/Noob/old.rep"), "not read"));
    ASSERT_TRUE(writeFile(path("lev/Noob/picture.png"), "not read"));
    shell->startCampaign(1, false);
    ASSERT_EQ(run->levelOrder.items.size(), 2u);
    EXPECT_EQ(run->getMapName(0), "a");
    EXPECT_EQ(run->getMapName(1), "b");
    for (int level = 0; level < 2; ++level) {
        settle();
        playOut();
        shell->gameEnded();
        EXPECT_EQ(levelEnd->levelCount, 2);
        if (level == 0) shell->levelEndResult(LevelEndMenu::CONTINUE);
    }
    EXPECT_TRUE(run->finished);
}

// A tier without levels is not started; the menu stays, and says why.
TEST_F(ShellTest, EmptyTierCannotBeStarted) {
    ASSERT_TRUE(createDirectories("lev/Noob/sub"));
    ASSERT_TRUE(writeFile(path("lev/Noob/old.rep"), "x"));
    shell->transition.cut(SCREEN_PLAY_GAME_MENU);
    for (bool loadSave : {false, true}) {
        testing::internal::CaptureStdout();
        shell->startCampaign(1, loadSave);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("The Noob tier has no levels"), std::string::npos) << out;
        EXPECT_NE(shell->menuNotice.find("The Noob tier has no levels"), std::string::npos)
            << shell->menuNotice;
        EXPECT_FALSE(run->active);
        EXPECT_NE(shell->transition.next, SCREEN_GAME);
        EXPECT_EQ(playGameMenu->state, PlayGameMenu::TIER_PAGE);
    }
}

// A campaign level that cannot be loaded (damaged on disk) ends the run and
// brings the menu back with a message, on the first start and on Continue; the
// file is kept.
TEST_F(ShellTest, CampaignLevelThatFailsToLoadReturnsToTheMenu) {
    writeWinningLevel("lev/Noob/a.quib");
    const std::string damaged = "QUIB but nothing after";
    ASSERT_TRUE(writeFile(path("lev/Noob/b.quib"), damaged));
    shell->startCampaign(1, false);
    settle();
    playOut();
    shell->gameEnded();
    testing::internal::CaptureStdout();
    shell->levelEndResult(LevelEndMenu::CONTINUE);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Campaign level lev/Noob/b.quib could not be loaded"), std::string::npos) << out;
    EXPECT_NE(shell->menuNotice.find("b.quib could not be loaded"), std::string::npos) << shell->menuNotice;
    EXPECT_FALSE(run->active);
    EXPECT_EQ(shell->transition.next, SCREEN_PLAY_GAME_MENU);
    EXPECT_EQ(playGameMenu->state, PlayGameMenu::TIER_PAGE);

    PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
    p.saves[1].levelIndex = 1;
    testing::internal::CaptureStdout();
    shell->startCampaign(1, true);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("could not be loaded"), std::string::npos) << out;
    EXPECT_NE(shell->menuNotice.find("could not be loaded"), std::string::npos) << shell->menuNotice;
    EXPECT_FALSE(run->active);
    EXPECT_EQ(shell->transition.next, SCREEN_PLAY_GAME_MENU);
    // Leaving the menu puts the notice away.
    shell->goToScreen(SCREEN_MAIN_MENU);
    EXPECT_TRUE(shell->menuNotice.empty()) << shell->menuNotice;
    EXPECT_EQ(readFile(path("lev/Noob/b.quib")), damaged);
}

TEST_F(ShellTest, LevelEndQuitAndSaveQuitInACampaign) {
    writeWinningLevel("lev/Noob/a.quib");
    writeWinningLevel("lev/Noob/b.quib");
    PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
    shell->startCampaign(1, false);
    run->levelIndex = 1;
    game->lives = 1;
    shell->transition.cut(SCREEN_LEVEL_END);
    shell->levelEndResult(LevelEndMenu::SAVE_QUIT);
    EXPECT_EQ(p.saves[1].levelIndex, 1);
    EXPECT_EQ(p.saves[1].lives, 1);
    EXPECT_EQ(shell->transition.next, SCREEN_PLAY_GAME_MENU);
    EXPECT_FALSE(run->active);

    shell->startCampaign(1, true);
    shell->transition.cut(SCREEN_LEVEL_END);
    shell->levelEndResult(LevelEndMenu::QUIT);
    EXPECT_EQ(p.saves[1].levelIndex, -1);
}

TEST_F(ShellTest, GivingUpAtTheContinueScreen) {
    writeWinningLevel("lev/Noob/a.quib");
    writeWinningLevel("lev/Noob/b.quib");
    PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
    shell->startCampaign(1, false);
    shell->continueResult(1);  // on the first level: no saved run at all
    EXPECT_EQ(p.saves[1].levelIndex, -1);
    EXPECT_EQ(run->continuesUsed, 1);
    EXPECT_EQ(run->timeUsed, 0);  // the menu screen ended the run

    shell->startCampaign(1, false);
    run->levelIndex = 1;
    run->timeUsed = 1000;
    game->lives = -1;
    shell->continueResult(1);
    EXPECT_EQ(p.saves[1].levelIndex, 1);
    EXPECT_EQ(p.saves[1].continuesUsed, 1);
    EXPECT_EQ(p.saves[1].timeUsed, 16000);  // the continue's 15 s count
    EXPECT_EQ(p.saves[1].lives, 2);
    EXPECT_EQ(game->lives, 2);
}

TEST_F(ShellTest, ContinueYesAddsTimeAndLives) {
    writeWinningLevel("lev/Noob/a.quib");
    shell->startCampaign(1, false);
    game->lives = -1;
    game->lostLives.push_back(1);
    shell->continueResult(0);
    EXPECT_EQ(run->timeUsed, 15000);
    EXPECT_EQ(run->continuesUsed, 1);
    EXPECT_EQ(game->lives, 2);
    EXPECT_TRUE(game->lostLives.empty());
    EXPECT_TRUE(run->active);
}

class NamedReplayTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        writeWinningLevel("lev/Noob/one.quib");
        shell->startFromBrowser("lev/Noob/one.quib", 1);
        settle();
        playOut();
        shell->gameEnded();
    }
};

TEST_F(NamedReplayTest, NameThenWatchAgain) {
    levelEnd->replayName = "Best Run";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    const std::string path = "lev/Named Replays/Best Run.rep";
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(shell->lastReplayPath, path);
    EXPECT_EQ(globalResources()->levelHashTable.namedReplays.count(path), 1u);

    shell->levelEndResult(LevelEndMenu::WATCH_AGAIN);
    EXPECT_EQ(game->mode, MODE_PLAYBACK);
    EXPECT_EQ(game->replay.loadStatus, 0);
    EXPECT_EQ(shell->transition.next, SCREEN_GAME);
}

TEST_F(NamedReplayTest, RenameToOtherCaseReplacesTheFile) {
    levelEnd->replayName = "run";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    levelEnd->replayPath = "lev/Named Replays/run.rep";
    levelEnd->replayName = "Run";
    shell->levelEndResult(LevelEndMenu::RENAME);
    EXPECT_TRUE(fileExists("lev/Named Replays/Run.rep"));
    EXPECT_FALSE(fileExists("lev/Named Replays/run.rep"));
    EXPECT_EQ(shell->lastReplayPath, "lev/Named Replays/Run.rep");

    // Renaming to the very same name does nothing.
    levelEnd->replayPath = "lev/Named Replays/Run.rep";
    shell->levelEndResult(LevelEndMenu::RENAME);
    EXPECT_TRUE(fileExists("lev/Named Replays/Run.rep"));
}

// Naming a replay after one whose name differs only in letter case replaces
// it: one file and one index entry, under the new spelling.
TEST_F(NamedReplayTest, OverwritingANameInOtherLettersLeavesOneReplay) {
    levelEnd->replayName = "RUN2";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    ASSERT_TRUE(fileExists("lev/Named Replays/RUN2.rep"));
    levelEnd->replayName = "run2";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    EXPECT_TRUE(fileExists("lev/Named Replays/run2.rep"));
    EXPECT_FALSE(fileExists("lev/Named Replays/RUN2.rep"));
    // The index compares names without case: its one entry for both
    // spellings must carry the file's name, which the replay list opens.
    const auto& index = globalResources()->levelHashTable.namedReplays;
    const size_t entries = index.size();
    auto entry = index.find("lev/Named Replays/run2.rep");
    ASSERT_NE(entry, index.end());
    EXPECT_EQ(entry->first, "lev/Named Replays/run2.rep");
    EXPECT_EQ(shell->lastReplayPath, "lev/Named Replays/run2.rep");

    // A rename to other letters keeps the replay listed, under its new name.
    levelEnd->replayPath = "lev/Named Replays/run2.rep";
    levelEnd->replayName = "Run2";
    shell->levelEndResult(LevelEndMenu::RENAME);
    EXPECT_TRUE(fileExists("lev/Named Replays/Run2.rep"));
    EXPECT_FALSE(fileExists("lev/Named Replays/run2.rep"));
    EXPECT_EQ(index.size(), entries);
    entry = index.find("lev/Named Replays/run2.rep");
    ASSERT_NE(entry, index.end());
    EXPECT_EQ(entry->first, "lev/Named Replays/Run2.rep");
}

// The named replays on a real exFAT folder (skipped where none can be mounted):
// letter case is ignored there, and each spelling of a name has an inode of
// its own.
class NamedReplayOnExfatTest : public NamedReplayTest {
protected:
    const std::string folder = "lev/Exfat Replays";  // empty, to mount on
    vwtest::ExfatFolder exfat;

    void SetUp() override {
        NamedReplayTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(createDirectories(folder));
        globalResources()->namedReplaysRoot = folder;
        std::string why;
        if (!exfat.mount(path("exfat.img"), path(folder), &why)) GTEST_SKIP() << "no exFAT folder: " << why;
    }
    void TearDown() override {
        exfat.unmount();  // before the test folder is removed
        NamedReplayTest::TearDown();
    }
    std::vector<std::string> names() const { return exfat.names(); }
    // The index's names of replays in the folder.
    std::vector<std::string> indexed() const {
        std::vector<std::string> out;
        for (const auto& e : globalResources()->levelHashTable.namedReplays)
            if (e.first.rfind(folder + "/", 0) == 0) out.push_back(e.first);
        return out;
    }
};

// A rename that changes only letter case keeps the replay, the very file,
// under its new name; one to another name leaves that one file.
TEST_F(NamedReplayOnExfatTest, RenamesKeepTheReplay) {
    levelEnd->replayName = "run3";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    ASSERT_EQ(names(), std::vector<std::string>{"run3.rep"});
    const std::string bytes = readFile(path(folder + "/run3.rep"));

    levelEnd->replayPath = folder + "/run3.rep";
    levelEnd->replayName = "RUN3";
    shell->levelEndResult(LevelEndMenu::RENAME);
    EXPECT_TRUE(levelEnd->noticeText.empty()) << levelEnd->noticeText;
    EXPECT_EQ(names(), std::vector<std::string>{"RUN3.rep"});
    EXPECT_EQ(readFile(path(folder + "/RUN3.rep")), bytes);
    EXPECT_EQ(shell->lastReplayPath, folder + "/RUN3.rep");
    EXPECT_EQ(indexed(), std::vector<std::string>{folder + "/RUN3.rep"});

    levelEnd->replayPath = folder + "/RUN3.rep";
    levelEnd->replayName = "best";
    shell->levelEndResult(LevelEndMenu::RENAME);
    EXPECT_EQ(names(), std::vector<std::string>{"best.rep"});
    EXPECT_EQ(indexed(), std::vector<std::string>{folder + "/best.rep"});
}

TEST_F(NamedReplayTest, DeleteRemovesFileAndNameButKeepsTheScore) {
    levelEnd->replayName = "gone";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    LevelHashTable& cache = globalResources()->levelHashTable;
    const size_t scores = cache.levels[game->level.hash].scores.size();
    shell->levelEndResult(LevelEndMenu::DELETE);
    EXPECT_FALSE(fileExists("lev/Named Replays/gone.rep"));
    EXPECT_EQ(cache.namedReplays.count("lev/Named Replays/gone.rep"), 0u);
    EXPECT_EQ(cache.levels[game->level.hash].scores.size(), scores);
}

// A save that cannot be written is reported on the level-end screen, lists
// nothing, and a rename that fails keeps the replay it was renaming.
TEST_F(NamedReplayTest, FailedSavesKeepTheOldReplayAndListNothing) {
    levelEnd->replayName = "kept";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    const std::string kept = "lev/Named Replays/kept.rep";
    ASSERT_TRUE(fileExists(kept));
    const std::string before = readFile(path(kept));
    LevelHashTable& cache = globalResources()->levelHashTable;
    {
        vwtest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        levelEnd->replayName = "fresh";
        shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
        EXPECT_FALSE(levelEnd->noticeText.empty());
        levelEnd->noticeText.clear();

        levelEnd->replayPath = kept;
        levelEnd->replayName = "moved";
        shell->levelEndResult(LevelEndMenu::RENAME);
        EXPECT_FALSE(levelEnd->noticeText.empty());
    }
    EXPECT_FALSE(fileExists("lev/Named Replays/fresh.rep"));
    EXPECT_EQ(cache.namedReplays.count("lev/Named Replays/fresh.rep"), 0u);
    EXPECT_FALSE(fileExists("lev/Named Replays/moved.rep"));
    EXPECT_EQ(cache.namedReplays.count("lev/Named Replays/moved.rep"), 0u);
    EXPECT_EQ(readFile(path(kept)), before);
    EXPECT_EQ(cache.namedReplays.count(kept), 1u);
}

// Typed names become file names: one that would leave the named-replay folder
// reaches no file at all.
TEST_F(NamedReplayTest, NamesThatAreNotOneFileNameTouchNothing) {
    ASSERT_TRUE(writeFile(path("lev/victim.rep"), "keep"));
    for (const char* name : {"../victim", "a/b", "..\\victim", ""}) {
        levelEnd->replayName = name;
        shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
        shell->levelEndResult(LevelEndMenu::DELETE);
        levelEnd->replayPath = "lev/Named Replays/x.rep";
        shell->levelEndResult(LevelEndMenu::RENAME);
    }
    EXPECT_EQ(readFile(path("lev/victim.rep")), "keep");
    EXPECT_FALSE(fileExists("lev/Named Replays/.rep"));
    EXPECT_FALSE(fileExists("lev/Named Replays/a/b.rep"));
}

TEST_F(NamedReplayTest, ViewReplayComesBackToTheSameLevelEndScreen) {
    const std::string before = levelEnd->levelName;
    shell->levelEndResult(LevelEndMenu::VIEW_REPLAY);
    EXPECT_FALSE(shell->prepareLevelEndScreen);
    EXPECT_EQ(shell->returnScreen, SCREEN_LEVEL_END);
    EXPECT_EQ(game->mode, MODE_PLAYBACK);
    settle();
    levelEnd->levelName = "untouched";
    playOut();
    shell->gameEnded();
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_END);
    EXPECT_EQ(levelEnd->levelName, "untouched");  // not set up anew
}

// View Replay and Watch Again on a replay that does not load leave the
// level-end screen where it is and say so on it; the attempt's own replay is
// still there to be named.
TEST_F(NamedReplayTest, AReplayThatDoesNotLoadIsReportedOnThePanel) {
    const std::string damaged = "lev/Named Replays/damaged.rep";
    ASSERT_TRUE(writeFile(path(damaged), "not a replay"));
    ASSERT_TRUE(writeFile(path("lev/Named Replays/Last Replay.rep"), "not a replay either"));
    for (const int action : {LevelEndMenu::VIEW_REPLAY, LevelEndMenu::WATCH_AGAIN}) {
        SCOPED_TRACE(action);
        shell->lastReplayPath = damaged;
        levelEnd->noticeText.clear();
        const int screen = shell->transition.next;
        shell->levelEndResult(action);
        EXPECT_EQ(levelEnd->noticeText, "Couldn't load the replay.");
        EXPECT_EQ(shell->transition.next, screen);
        EXPECT_NE(game->mode, MODE_PLAYBACK);
    }
    levelEnd->replayName = "still here";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    Replay named;
    named.load("lev/Named Replays/still here.rep");
    EXPECT_EQ(named.loadStatus, Replay::LOADED);
}

TEST_F(ShellTest, BackToTheMainMenuShowsTheLogoAtRest) {
    shell->transition.cut(SCREEN_PLAY_GAME_MENU);
    mainMenu->logoDrop = 100;
    shell->playGameMenuResult(-2);
    EXPECT_EQ(mainMenu->logoDrop, 0);
    EXPECT_EQ(mainMenu->menu.tilt, 0);
    EXPECT_EQ(shell->transition.next, SCREEN_MAIN_MENU);
}

// While the main menu syncs scores no idle time is counted (a window close
// cancels the sync and leaves: shell_close_test.cpp).
TEST_F(ShellTest, ScoreSyncBlocksAttract) {
    mainMenu->state = MainMenu::SYNCING;
    for (int i = 0; i < 100; ++i) shell->idleWatch(0.5f, *keys);
    EXPECT_EQ(shell->idleTime, 0);
    mainMenu->state = MainMenu::TAKING_INPUT;
    shell->idleWatch(0.5f, *keys);
    EXPECT_EQ(shell->idleTime, 0.5f);
}

TEST_F(ShellTest, MainMenuChoices) {
    shell->mainMenuResult(MainMenu::EXIT);
    EXPECT_EQ(shell->transition.next, SCREEN_EXIT);
    shell->transition.cut(SCREEN_MAIN_MENU);
    shell->mainMenuResult(MainMenu::SYNC_SCORES);  // the menu runs the sync itself
    EXPECT_EQ(shell->transition.current, SCREEN_MAIN_MENU);
    shell->mainMenuResult(MainMenu::OPTIONS);
    EXPECT_EQ(shell->transition.next, SCREEN_OPTIONS);
}

// The editor's playtest: the test level plays without music, and its end brings
// back the editor once, not on every frame of the fade.
TEST_F(ShellTest, PlaytestAndBackToTheEditor) {
    shell->goToScreen(SCREEN_EDITOR);
    settle();
    writeWinningLevel("lev/Custom Levels/Playtest.quib");
    shell->editorResult(2);
    EXPECT_EQ(shell->transition.next, SCREEN_PLAYTEST);
    EXPECT_EQ(game->level.loadResult, 0);
    EXPECT_EQ(game->level.name, "Playtest");
    settle();
    int changes = 0;
    for (int i = 0; i < 200 && shell->transition.current != SCREEN_EDITOR; ++i) {
        device->frameLength = 0.1f;
        const bool wasRunning = shell->transition.running();
        shell->updateGames(0.1f, *keys);
        if (!wasRunning && shell->transition.running()) ++changes;
        if (shell->transition.running() && shell->transition.previous == SCREEN_TRANSITION) ++changes;
        shell->advanceTransition(0.1f);
    }
    EXPECT_EQ(shell->transition.current, SCREEN_EDITOR);
    EXPECT_EQ(changes, 1);

    mainMenu->logoDrop = 50;
    shell->editorResult(1);
    EXPECT_EQ(shell->transition.next, SCREEN_MAIN_MENU);
    EXPECT_EQ(mainMenu->logoDrop, 0);
}

// The profile screen: back to the options, and while it talks to the score
// server no idle time counts.
TEST_F(ShellTest, ProfileScreen) {
    shell->transition.cut(SCREEN_OPTIONS);
    shell->optionsResult(OptionsMenu::CHOOSE_PROFILE, false);
    EXPECT_EQ(shell->transition.next, SCREEN_PLAYER_SELECT);
    settle();
    playerSelect->state = PlayerSelectMenu::PLAYER_COMMUNICATING;
    shell->idleWatch(5, *keys);
    EXPECT_EQ(shell->idleTime, 0);
    playerSelect->state = PlayerSelectMenu::PLAYER_LIST;
    shell->idleWatch(5, *keys);
    EXPECT_EQ(shell->idleTime, 5);
    shell->playerSelectResult(-1);
    EXPECT_EQ(shell->transition.current, SCREEN_PLAYER_SELECT);
    shell->playerSelectResult(0);
    EXPECT_EQ(shell->transition.next, SCREEN_OPTIONS);
}

// Watching a replay while a campaign run is active changes neither the run nor
// the unlocked levels.
TEST_F(ShellTest, ReplayDuringACampaignAdvancesNothing) {
    writeWinningLevel("lev/Noob/a.quib");
    writeWinningLevel("lev/Noob/b.quib");
    shell->startCampaign(1, false);
    settle();
    playOut();
    shell->gameEnded();  // a won live attempt: the run moves to level 2
    ASSERT_EQ(run->levelIndex, 1);
    PlayerProfile& p = globalResources()->profileManager.getCurrentProfile();
    const int unlocked = p.unlocked[1];

    shell->levelEndResult(LevelEndMenu::VIEW_REPLAY);
    ASSERT_EQ(game->mode, MODE_PLAYBACK);
    settle();
    playOut();
    ASSERT_TRUE(game->won);
    shell->gameEnded();
    EXPECT_EQ(run->levelIndex, 1);
    EXPECT_FALSE(run->finished);
    EXPECT_EQ(p.unlocked[1], unlocked);
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_END);
}

}  // namespace

// A tap shorter than a frame, at every frame length: 150 ms as on a loaded
// machine, 16 ms at 60 a second, 2 ms as with vsync off, where the tap lives
// for one frame and most frames run no physics tick. Return pauses once, and
// the ship feels a thrust tap on a tick: on exactly one where no frame holds
// more than one tick.
TEST_F(ShellTest, ATapReachesTheGameAtEveryFrameLength) {
    // Open space: the exit far from the start, a floor far below.
    const std::string text =
        "polygon texture=0 properties=1\n  -40 -30\n  40 -30\n  40 -29\n  -40 -29\nend\n"
        "object \"Start\" 0 0\nobject \"Exit\" 30 0\n";
    QuibLevel open;
    std::string error;
    ASSERT_TRUE(parseLevelText(text, open, error)) << error;
    ASSERT_TRUE(createDirectories("lev/Noob"));
    ASSERT_EQ(open.save("lev/Noob/open.quib"), 0);
    auto* taps = new vwtest::HeldKeysInput;
    delete device->input;
    device->input = taps;
    keys = nullptr;
    for (int frameMs : {150, 16, 2}) {
        SCOPED_TRACE(std::to_string(frameMs) + " ms a frame");
        const float dt = frameMs / 1000.0f;
        shell->transition.cut(SCREEN_LEVEL_SELECT);
        shell->startFromBrowser("lev/Noob/open.quib", 1);
        settle();
        for (int i = 0; i < 100 && game->state == STATE_READY_GO; ++i) {
            taps->frame({});
            device->frameLength = 0.25f;
            shell->updateGames(0.25f, *taps);
        }
        ASSERT_EQ(game->state, STATE_RUNNING);

        int felt = 0;
        auto step = [&] {
            const int before = game->ship->tickCount;
            device->frameLength = dt;
            shell->updateGames(dt, *taps);
            if (game->ship->input.up) felt += game->ship->tickCount - before;
        };
        taps->play({{KEY_UP, 5, 6}}, frameMs, step);
        // Frames on, a tick's worth at least.
        for (int ms = 0; ms < 40; ms += frameMs) {
            taps->frame({});
            step();
        }
        ASSERT_FALSE(game->levelOver);
        EXPECT_GE(felt, 1);
        if (frameMs < GAME_TICK * 1000) EXPECT_EQ(felt, 1);

        taps->play({{KEY_RETURN, 5, 6}}, frameMs, [&] {
            device->frameLength = dt;
            shell->updateGames(dt, *taps);
        });
        EXPECT_EQ(game->state, STATE_PAUSED);
    }
}
