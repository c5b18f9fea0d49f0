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
    // A live attempt on `level`, chosen in the browser and played to the
    // level-end screen.
    void playToTheEnd(const std::string& level) {
        select(level);
        shell->startFromBrowser(level, 3);
        settle();
        playOut();
        shell->gameEnded();
        ASSERT_EQ(shell->transition.current, SCREEN_LEVEL_END);
    }
    // Cuts the file to half its size or removes it; returns what is left.
    static std::string spoil(const std::string& path, bool removed) {
        if (removed) {
            EXPECT_EQ(std::remove(path.c_str()), 0);
            return std::string();
        }
        const std::string whole = readFile(path);
        EXPECT_GT(whole.size(), 20u);
        EXPECT_TRUE(writeFile(path, whole.substr(0, whole.size() / 2)));
        return readFile(path);
    }
    // With "one" started from the browser, so that the game holds it, the
    // browser previews `path`, showing it in the state `shown`.
    void previewBesideOne(const std::string& path, int shown) {
        shell->startFromBrowser("lev/Noob/one.quib", 3);
        settle();
        shell->transition.cut(SCREEN_LEVEL_SELECT);
        select(path);
        levelSelect->computeAllSelectionData();
        ASSERT_EQ(levelSelect->previewState, shown);
    }
    // Choosing `path` now starts nothing: the browser stays, the game still
    // holds "one", and the preview, loaded anew, shows a level that cannot be
    // opened. Then the browser goes on: "one" still starts.
    void expectNotStartedBesideOne(const std::string& path) {
        levelSelect->chosenPath = path;
        shell->levelSelectResult();
        EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_SELECT);
        EXPECT_FALSE(shell->transition.running());
        EXPECT_EQ(game->level.path, "lev/Noob/one.quib");
        EXPECT_EQ(game->level.loadResult, QuibLevel::LOAD_OK);
        EXPECT_EQ(levelSelect->previewState, LevelSelect::PREVIEW_BAD_LEVEL);
    }
    void expectOneStillStarts() {
        levelSelect->chosenPath = "lev/Noob/one.quib";
        shell->levelSelectResult();
        EXPECT_EQ(shell->transition.next, SCREEN_GAME);
        EXPECT_EQ(game->level.name, "one");
        settle();
    }
    // The file is as spoil() left it: nothing deleted, nothing written.
    static void expectLeftAsSpoilt(const std::string& path, bool removed, const std::string& left) {
        EXPECT_EQ(fileExists(path), !removed);
        if (!removed) EXPECT_EQ(readFile(path), left);
    }
};

// How a file goes bad between its preview, or the attempt, and its start.
struct Spoiling {
    const char* what;
    bool removed;
};
const Spoiling SPOILINGS[] = {{"cut to half", false}, {"removed", true}};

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
    for (const Spoiling& c : SPOILINGS) {
        SCOPED_TRACE(c.what);
        writeWinningLevel(path);
        ASSERT_NO_FATAL_FAILURE(previewBesideOne(path, LevelSelect::PREVIEW_LEVEL));

        const std::string left = spoil(path, c.removed);
        shell->playingReplay = true;
        expectNotStartedBesideOne(path);
        EXPECT_TRUE(shell->playingReplay);
        expectLeftAsSpoilt(path, c.removed, left);

        expectOneStillStarts();
        EXPECT_FALSE(shell->playingReplay);
    }
}

// A replay whose level no longer loads when it is chosen (damaged or removed
// since the preview played it) is not started: the game keeps what it held,
// the browser stays, its preview says the level cannot be opened, and neither
// file is touched.
TEST_F(BrowserFlowTest, AReplayWhoseLevelIsSpoiltSinceItsPreviewIsNotStarted) {
    const std::string level = "lev/Noob/deep.quib";
    const std::string path = "lev/Named Replays/Deep.rep";
    for (const Spoiling& c : SPOILINGS) {
        SCOPED_TRACE(c.what);
        writeWinningLevel(level, 1);
        playToTheEnd(level);
        levelEnd->replayName = "Deep";
        shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
        ASSERT_TRUE(fileExists(path));
        ASSERT_NO_FATAL_FAILURE(previewBesideOne(path, LevelSelect::PREVIEW_REPLAY));

        const std::string left = spoil(level, c.removed);
        const std::string replayBytes = readFile(path);
        shell->lastReplayPath = "lev/Named Replays/Earlier.rep";
        expectNotStartedBesideOne(path);
        EXPECT_EQ(game->mode, MODE_LIVE);
        EXPECT_FALSE(shell->playingReplay);
        EXPECT_EQ(shell->lastReplayPath, "lev/Named Replays/Earlier.rep");
        EXPECT_EQ(readFile(path), replayBytes);
        expectLeftAsSpoilt(level, c.removed, left);

        expectOneStillStarts();
    }
}

// The level-end screen's replays (the attempt just played, or the replay just
// watched) of a level spoilt since are not started: the screen stays with the
// attempt behind it, and says why.
TEST_F(BrowserFlowTest, LevelEndReplaysOfASpoiltLevelAreNotStarted) {
    const std::string level = "lev/Noob/deep.quib";
    const std::string path = "lev/Named Replays/Deep.rep";
    struct Choice {
        const char* what;
        int code;
    };
    for (const Choice& choice : {Choice{"View Replay", LevelEndMenu::VIEW_REPLAY},
                                 Choice{"Watch Again", LevelEndMenu::WATCH_AGAIN}}) {
        for (const Spoiling& c : SPOILINGS) {
            SCOPED_TRACE(std::string(choice.what) + ", level " + c.what);
            writeWinningLevel(level, 1);
            playToTheEnd(level);
            if (choice.code == LevelEndMenu::WATCH_AGAIN) {
                levelEnd->replayName = "Deep";
                shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
                select(path);
                shell->startFromBrowser(path, 3);
                settle();
                playOut();
                shell->gameEnded();
                ASSERT_EQ(shell->transition.current, SCREEN_LEVEL_END);
                ASSERT_EQ(shell->lastReplayPath, path);
            }
            const int mode = game->mode;
            const ScreenId returnScreen = shell->returnScreen;
            const std::string left = spoil(level, c.removed);

            shell->levelEndResult(choice.code);
            EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_END);
            EXPECT_FALSE(shell->transition.running());
            EXPECT_EQ(levelEnd->noticeText, "Couldn't load the replay's level.");
            EXPECT_TRUE(shell->prepareLevelEndScreen);
            EXPECT_EQ(shell->returnScreen, returnScreen);
            EXPECT_TRUE(game->levelOver);
            EXPECT_EQ(game->mode, mode);
            EXPECT_EQ(game->level.path, level);
            EXPECT_EQ(game->level.loadResult, QuibLevel::LOAD_OK);
            expectLeftAsSpoilt(level, c.removed, left);
            levelEnd->noticeText.clear();
        }
    }
}

// Retry of a browser level that was damaged or removed during the attempt does
// not drop the player into an empty attempt: the level-end screen stays and
// says why, and the attempt just played can still be named.
TEST_F(BrowserFlowTest, RetryOfALevelSpoiltDuringTheAttemptIsNotStarted) {
    const std::string level = "lev/Noob/deep.quib";
    for (const Spoiling& c : SPOILINGS) {
        SCOPED_TRACE(c.what);
        writeWinningLevel(level, 1);
        playToTheEnd(level);
        const std::string left = spoil(level, c.removed);

        shell->levelEndResult(LevelEndMenu::RETRY);
        EXPECT_EQ(shell->transition.current, SCREEN_LEVEL_END);
        EXPECT_FALSE(shell->transition.running());
        EXPECT_EQ(levelEnd->noticeText, "Couldn't load the level.");
        EXPECT_TRUE(game->levelOver);
        EXPECT_EQ(game->mode, MODE_LIVE);
        EXPECT_EQ(game->level.path, level);
        EXPECT_EQ(game->level.loadResult, QuibLevel::LOAD_OK);
        expectLeftAsSpoilt(level, c.removed, left);

        levelEnd->replayName = "Kept";
        shell->levelEndResult(LevelEndMenu::NAME_LIVE_REPLAY);
        EXPECT_TRUE(fileExists("lev/Named Replays/Kept.rep"));
        ASSERT_EQ(std::remove("lev/Named Replays/Kept.rep"), 0);
        levelEnd->noticeText.clear();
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
