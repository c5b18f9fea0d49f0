// Games started from the level browser and what their end leads to.
#include <cstdio>

#include "shell_fixture.h"

namespace {

class BrowserFlowTest : public apptest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        writeWinningLevel("lev/Noob/one.quib");
        levelSelect->updateItemList();
        shell->transition.cut(SCREEN_LEVEL_SELECT);
    }
    // Puts an entry for `path` at the browser's selection.
    void select(const std::string& path) {
        SelectItem item;
        item.path = path;
        item.computeName();
        levelSelect->items.push_back(item);
        levelSelect->selectedIndex = (int)levelSelect->items.size() - 1;
    }
};

TEST_F(BrowserFlowTest, OutputsOfTheBrowser) {
    levelSelect->returnRequested = true;
    shell->levelSelectResult();
    EXPECT_EQ(shell->transition.next, SCREEN_PLAY_GAME_MENU);

    shell->transition.cut(SCREEN_LEVEL_SELECT);
    levelSelect->returnRequested = false;
    levelSelect->chosenPath = "lev/Noob/one.quib";
    shell->levelSelectResult();
    EXPECT_EQ(shell->transition.next, SCREEN_GAME);
    EXPECT_EQ(game->level.name, "one");
}

TEST_F(BrowserFlowTest, EnteringTheBrowserWaitsForReleasedArrows) {
    shell->transition.cut(SCREEN_PLAY_GAME_MENU);
    levelSelect->keysReleased = true;
    shell->playGameMenuResult(-3);
    EXPECT_EQ(shell->transition.next, SCREEN_LEVEL_SELECT);
    EXPECT_FALSE(levelSelect->keysReleased);
}

// A replay chosen from the named-replay folder keeps its name on the level-end
// screen; a level passes none.
TEST_F(BrowserFlowTest, NamedReplayKeepsItsName) {
    select("lev/Noob/one.quib");
    shell->startFromBrowser("lev/Noob/one.quib", 3);
    settle();
    playOut();
    shell->gameEnded();
    EXPECT_EQ(levelEnd->replayName, "");
    levelEnd->replayName = "Fast One";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);

    shell->transition.cut(SCREEN_LEVEL_SELECT);
    select("lev/Named Replays/Fast One.rep");
    shell->startFromBrowser("lev/Named Replays/Fast One.rep", 3);
    EXPECT_EQ(game->mode, MODE_PLAYBACK);
    settle();
    playOut();
    shell->gameEnded();
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_END);
    EXPECT_EQ(levelEnd->replayName, "Fast One");
    EXPECT_EQ(levelEnd->replayPath, "lev/Named Replays/Fast One.rep");
}

TEST_F(BrowserFlowTest, RetryPlaysTheSelectedLevelAgain) {
    select("lev/Noob/one.quib");
    shell->startFromBrowser("lev/Noob/one.quib", 3);
    settle();
    playOut();
    shell->gameEnded();
    shell->levelEndResult(LevelEndMenu::RETRY);
    EXPECT_EQ(shell->transition.next, SCREEN_GAME);
    EXPECT_FALSE(game->levelOver);
    EXPECT_EQ(game->level.name, "one");
    EXPECT_TRUE(shell->prepareLevelEndScreen);
}

TEST_F(BrowserFlowTest, QuitGoesBackToTheBrowser) {
    select("lev/Noob/one.quib");
    shell->startFromBrowser("lev/Noob/one.quib", 3);
    settle();
    playOut();
    shell->gameEnded();
    shell->levelEndResult(LevelEndMenu::QUIT);
    EXPECT_EQ(shell->transition.next, SCREEN_LEVEL_SELECT);
}

TEST_F(BrowserFlowTest, DeletedReplayLeavesTheBrowserList) {
    select("lev/Noob/one.quib");
    shell->startFromBrowser("lev/Noob/one.quib", 3);
    settle();
    playOut();
    shell->gameEnded();
    levelEnd->replayName = "doomed";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    select("lev/Named Replays/doomed.rep");
    const size_t before = levelSelect->items.size();
    shell->levelEndResult(LevelEndMenu::DELETE);
    EXPECT_FALSE(fileExists("lev/Named Replays/doomed.rep"));
    EXPECT_EQ(shell->transition.next, SCREEN_LEVEL_SELECT);
    EXPECT_EQ(levelSelect->items.size(), before - 1);
    for (const SelectItem& i : levelSelect->items) EXPECT_NE(i.path, "lev/Named Replays/doomed.rep");
}

// A replay that no longer loads when it is chosen (damaged since its preview
// played it) is not started: the browser stays, its preview says the replay is
// bad, and the file is left as it is.
TEST_F(BrowserFlowTest, AReplayDamagedSinceItsPreviewIsNotStarted) {
    const std::string path = "lev/Named Replays/Spoilt.rep";
    shell->startFromBrowser("lev/Noob/one.quib", 3);
    settle();
    playOut();
    shell->gameEnded();
    levelEnd->replayName = "Spoilt";
    shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
    shell->goToScreen(SCREEN_LEVEL_SELECT);
    settle();
    select(path);
    levelSelect->computeAllSelectionData();
    ASSERT_EQ(levelSelect->previewState, LevelSelect::PREVIEW_REPLAY);

    const std::string whole = readFile(path);
    ASSERT_GT(whole.size(), 40u);
    const std::string cut = whole.substr(0, whole.size() / 2);
    ASSERT_TRUE(writeFile(path, cut));
    game->mode = MODE_LIVE;
    shell->playingReplay = false;
    const std::string lastReplay = shell->lastReplayPath;

    levelSelect->chosenPath = path;
    shell->levelSelectResult();
    EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_SELECT);
    EXPECT_FALSE(shell->transition.running());
    EXPECT_NE(game->mode, MODE_PLAYBACK);
    EXPECT_FALSE(shell->playingReplay);
    EXPECT_EQ(shell->lastReplayPath, lastReplay);
    EXPECT_EQ(levelSelect->previewState, LevelSelect::PREVIEW_BAD_REPLAY);
    EXPECT_EQ(readFile(path), cut);

    // The browser goes on: its other entries still start.
    levelSelect->chosenPath = "lev/Noob/one.quib";
    shell->levelSelectResult();
    EXPECT_EQ(shell->transition.next, SCREEN_GAME);
    EXPECT_EQ(game->mode, MODE_LIVE);
}

// A level that no longer loads when it is chosen (damaged or removed since its
// preview showed it) is not started: the game keeps what it held, the browser
// stays, its preview says the level cannot be opened, and the file is left as
// it is.
TEST_F(BrowserFlowTest, ALevelSpoiltSinceItsPreviewIsNotStarted) {
    const std::string path = "lev/Noob/spoilt.quib";
    writeWinningLevel(path);
    const std::string whole = readFile(path);
    ASSERT_GT(whole.size(), 20u);
    struct Spoiling {
        const char* what;
        bool removed;
    };
    for (const Spoiling& c : {Spoiling{"cut to half", false}, Spoiling{"removed", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path, whole));
        shell->startFromBrowser("lev/Noob/one.quib", 3);
        settle();
        shell->transition.cut(SCREEN_LEVEL_SELECT);
        select(path);
        levelSelect->computeAllSelectionData();
        ASSERT_EQ(levelSelect->previewState, LevelSelect::PREVIEW_LEVEL);

        if (c.removed)
            ASSERT_EQ(std::remove(path.c_str()), 0);
        else
            ASSERT_TRUE(writeFile(path, whole.substr(0, whole.size() / 2)));
        const std::string left = c.removed ? std::string() : readFile(path);
        shell->playingReplay = true;

        levelSelect->chosenPath = path;
        shell->levelSelectResult();
        EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_SELECT);
        EXPECT_FALSE(shell->transition.running());
        EXPECT_TRUE(shell->playingReplay);
        EXPECT_EQ(game->level.path, "lev/Noob/one.quib");
        EXPECT_EQ(game->level.loadResult, QuibLevel::LOAD_OK);
        EXPECT_EQ(levelSelect->previewState, LevelSelect::PREVIEW_BAD_LEVEL);
        EXPECT_EQ(fileExists(path), !c.removed);
        if (!c.removed) EXPECT_EQ(readFile(path), left);

        // The browser goes on: its other entries still start.
        levelSelect->chosenPath = "lev/Noob/one.quib";
        shell->levelSelectResult();
        EXPECT_EQ(shell->transition.next, SCREEN_GAME);
        EXPECT_FALSE(shell->playingReplay);
        EXPECT_EQ(game->level.name, "one");
        settle();
    }
}

// A replay that ends with neither result goes back where it was started from.
TEST_F(BrowserFlowTest, UndecidedEndReturns) {
    shell->returnScreen = SCREEN_LEVEL_SELECT;
    shell->transition.cut(SCREEN_GAME);
    game->levelOver = true;
    game->died = game->won = false;
    shell->gameEnded();
    EXPECT_EQ(shell->transition.next, SCREEN_LEVEL_SELECT);
}

}  // namespace
