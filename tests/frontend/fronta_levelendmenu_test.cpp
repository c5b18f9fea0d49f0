// The level-end screen without a window: the four variants with their items,
// texts and timings, the codes the shell acts on, the name entry with its
// questions against real files in the named-replay folder, and the typed field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmapfont.h"
#include "fronta_fixture.h"
#include "levelendmenu.h"
#include "maingame.h"

using fronta::DOWN;
using fronta::ESC;
using fronta::RET;
using fronta::sounds;

namespace {

class LevelEndMenuTest : public fronta::FrontTest {
protected:
    // One frame of the screen with `pressed` going down.
    int frame(LevelEndMenu& m, std::initializer_list<int> pressed, float dt = 1.0f / 60) {
        return tap(pressed, [&] { return m.update(dt); });
    }
    // Runs the screen through its first moments, in which it takes no key.
    void settle(LevelEndMenu& m) {
        for (int i = 0; i < 100 && (m.showDelay > 0 || m.inputLock.holding() || m.menu.inputDelay.holding()); ++i)
            frame(m, {});
    }
    int choose(LevelEndMenu& m, int row) {
        settle(m);
        m.menu.selection = row;
        return frame(m, {RET});
    }
    // Opens the name entry with row `row` and types `name` over the field.
    void enterName(LevelEndMenu& m, int row, const std::string& name) {
        ASSERT_EQ(-1, choose(m, row));
        ASSERT_EQ(LevelEndMenu::NAME_ENTRY, m.state);
        m.nameEntry.text = name;
    }
    static std::vector<std::string> texts(const ShipMenu& menu) {
        std::vector<std::string> t;
        for (const auto& item : menu.items) t.push_back(item.text);
        return t;
    }
    static std::vector<int> ids(const ShipMenu& menu) {
        std::vector<int> v;
        for (const auto& item : menu.items) v.push_back(item.id);
        return v;
    }
    static std::string named(const std::string& name) { return "lev/Named Replays/" + name + ".rep"; }
};

struct VariantCase {
    const char* what;
    int variant;  // 0 browser won, 1 browser failed, 2 campaign won, 3 campaign failed
    int levelTime;
    bool isReplay;
    const char* replayName;
    int levelNumber;
    bool runFinished;
    std::vector<std::string> items;
    std::vector<int> ids;
    std::set<int> disabled;
    const char* levelTimeText;
    const char* totalTimeText;
};

}  // namespace

TEST_F(LevelEndMenuTest, EachVariantOffersItsItemsTextsAndTimings) {
    const std::vector<VariantCase> cases = {
        {"browser won",
         0,
         75250,
         false,
         "",
         0,
         false,
         {"Retry", "View Replay", "Name Replay", "Quit"},
         {2, 4, 5, 0},
         {},
         "Level Time: 1:15:25",
         ""},
        {"browser failed, not started",
         1,
         100,
         false,
         "",
         0,
         false,
         {"Retry", "View Replay", "Name Replay", "Quit"},
         {2, 4, 5, 0},
         {1, 2},
         "Level Not Started",
         ""},
        {"browser failed at 101 ms",
         1,
         101,
         false,
         "",
         0,
         false,
         {"Retry", "View Replay", "Name Replay", "Quit"},
         {2, 4, 5, 0},
         {},
         "Level Time: 0:00:10",
         ""},
        {"browser won, 100 ms",
         0,
         100,
         false,
         "",
         0,
         false,
         {"Retry", "View Replay", "Name Replay", "Quit"},
         {2, 4, 5, 0},
         {},
         "Level Time: 0:00:10",
         ""},
        {"unnamed replay",
         1,
         50,
         true,
         "",
         0,
         false,
         {"Watch Again", "Name Replay", "Go Back"},
         {6, 9, 0},
         {},
         "Level Not Started",
         ""},
        {"named replay",
         0,
         2000,
         true,
         "run1",
         0,
         false,
         {"Watch Again", "Rename Replay", "Delete Replay", "Go Back"},
         {6, 8, 7, 0},
         {},
         "Level Time: 0:02:00",
         ""},
        {"campaign won",
         2,
         2000,
         false,
         "",
         3,
         false,
         {"Continue", "View Replay", "Name Replay", "Save and Quit"},
         {3, 4, 5, 1},
         {},
         "Level Time: 0:02:00",
         "Total Time: 1:00:00"},
        {"campaign won, run finished",
         2,
         2000,
         false,
         "",
         3,
         true,
         {"Continue", "View Replay", "Name Replay"},
         {3, 4, 5},
         {},
         "Level Time: 0:02:00",
         "Total Time: 1:00:00"},
        {"campaign failed, first level",
         3,
         2000,
         false,
         "",
         1,
         false,
         {"Retry", "View Replay", "Name Replay", "Quit"},
         {2, 4, 5, 0},
         {},
         "Total Time: 1:00:00",
         ""},
        {"campaign failed, later level",
         3,
         90,
         false,
         "",
         2,
         false,
         {"Retry", "View Replay", "Name Replay", "Save and Quit"},
         {2, 4, 5, 1},
         {1, 2},
         "Total Time: 1:00:00",
         ""},
    };
    MainGame run;
    globalResources()->mainGame = &run;
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.what);
        LevelEndMenu m;
        m.state = LevelEndMenu::OVERWRITE;
        m.fade = 0.7f;
        m.skipTitleAnimation = true;
        m.levelNumber = 42;
        run.finished = c.runFinished;
        switch (c.variant) {
            case 0:
                m.startLevelSelectWinMenu("intro", c.levelTime, c.isReplay, c.replayName);
                break;
            case 1:
                m.startLevelSelectDeathMenu("intro", c.levelTime, c.isReplay, c.replayName);
                break;
            case 2:
                m.startMainGameWinMenu("intro", c.levelTime, 60000, c.levelNumber, 8);
                break;
            default:
                m.startMainGameDeathMenu("intro", c.levelTime, 60000, c.levelNumber, 8);
                break;
        }
        EXPECT_EQ(c.items, texts(m.menu));
        EXPECT_EQ(c.ids, ids(m.menu));
        EXPECT_EQ(c.disabled, m.menu.disabled);
        EXPECT_EQ(c.levelTimeText, m.levelTimeText);
        EXPECT_EQ(c.totalTimeText, m.totalTimeText);
        EXPECT_EQ("intro", m.levelName);
        const bool campaign = c.variant >= 2;
        const bool died = c.variant == 1 || c.variant == 3;
        EXPECT_EQ(died, m.failed);
        EXPECT_FLOAT_EQ(died ? 0.2f : 0, m.showDelay);
        EXPECT_FLOAT_EQ(SHOWN_INPUT_DELAY, m.inputLock.remaining());
        EXPECT_EQ(campaign ? 8 : -1, m.levelCount);
        EXPECT_EQ(campaign ? c.levelNumber : 42, m.levelNumber);
        EXPECT_FLOAT_EQ(SHOWN_INPUT_DELAY, m.menu.inputDelay.remaining());
        EXPECT_EQ(0, m.menu.selection);
        EXPECT_EQ(LevelEndMenu::MENU, m.state);
        EXPECT_EQ(0, m.fade);
        EXPECT_FALSE(m.skipTitleAnimation);
        EXPECT_EQ(c.replayName, m.replayName);
        EXPECT_EQ(c.replayName, m.nameEntry.text);
        EXPECT_EQ(c.isReplay ? named(c.replayName) : "", m.replayPath);
    }
}

TEST_F(LevelEndMenuTest, FailedScreenWaitsBeforeItReactsAndDisabledRowsDoNothing) {
    LevelEndMenu m;
    m.startLevelSelectDeathMenu("intro", 100, false, "");
    m.menu.selection = 1;
    EXPECT_EQ(-1, frame(m, {RET}, 0.1f));  // inside the 0.2 s delay
    EXPECT_EQ(0, m.fade);
    EXPECT_EQ(-1, frame(m, {ESC}, 0.05f));
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ(-1, frame(m, {RET}, 0.1f));  // the delay has run out
    EXPECT_EQ(0, m.showDelay);
    EXPECT_NEAR(0.1f, m.fade, 1e-5);  // the whole frame counts
    settle(m);
    EXPECT_EQ(-1, frame(m, {RET}));  // a disabled row
    m.menu.selection = 2;
    EXPECT_EQ(-1, frame(m, {RET}));
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ(0, frame(m, {ESC}));  // Escape leaves where "Quit" is offered
}

TEST_F(LevelEndMenuTest, PlainChoicesReturnTheirCodes) {
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    EXPECT_EQ(2, choose(m, 0));
    EXPECT_EQ(0, choose(m, 3));
    m.fade = 1;
    EXPECT_EQ(4, choose(m, 1));  // View Replay: fades in again, title in place
    EXPECT_EQ(0, m.fade);
    EXPECT_TRUE(m.skipTitleAnimation);
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ(4u, m.menu.items.size());
    m.startLevelSelectWinMenu("intro", 5000, true, "");
    EXPECT_EQ(6, choose(m, 0));
}

TEST_F(LevelEndMenuTest, CampaignEscapeQuitsAsksOrDoesNothingAfterTheInputLock) {
    MainGame run;
    globalResources()->mainGame = &run;
    LevelEndMenu m;

    m.startMainGameDeathMenu("a", 5000, 9000, 1, 5);
    EXPECT_EQ(-1, frame(m, {ESC}, 0.1f));   // 0.2 s show delay
    EXPECT_EQ(-1, frame(m, {ESC}, 0.15f));  // shown in this frame, drawn after it
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ(-1, frame(m, {DOWN}, 0.05f));  // the menu's input delay holds Down too
    EXPECT_EQ(0, m.menu.selection);
    // Locked for half a second in sight, no frame counting more than 1/32 s.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(-1, frame(m, {ESC}, 0.1f)) << i;
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ(0, frame(m, {ESC}, 0.1f));  // first level: Escape quits

    m.startMainGameDeathMenu("a", 5000, 9000, 2, 5);
    settle(m);
    EXPECT_EQ(-1, frame(m, {ESC}));
    EXPECT_EQ(LevelEndMenu::SAVE_AND_QUIT, m.state);
    EXPECT_EQ("Save and Quit?", m.confirmMenu.title);
    EXPECT_EQ(1, m.confirmMenu.selection);  // starts on "No"
    EXPECT_EQ(-1, frame(m, {RET}));         // "No"
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    m.menu.selection = 3;
    EXPECT_EQ(-1, frame(m, {RET}));  // the item asks too
    m.confirmMenu.selection = 0;
    EXPECT_EQ(1, frame(m, {RET}));  // "Yes"

    run.finished = true;
    m.startMainGameWinMenu("a", 5000, 9000, 5, 5);
    settle(m);
    EXPECT_EQ(-1, frame(m, {ESC}));  // neither "Save and Quit" nor "Quit"
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
}

TEST_F(LevelEndMenuTest, NamingAFreeNameSavesOnTheSameFrameAndOffersRename) {
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    enterName(m, 2, "run1");
    EXPECT_EQ(5, frame(m, {RET}));
    EXPECT_EQ("run1", m.replayName);
    EXPECT_EQ(named("run1"), m.replayPath);
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ((std::vector<std::string>{"Retry", "View Replay", "Rename Replay", "Quit"}), texts(m.menu));
    EXPECT_EQ((std::vector<int>{2, 4, 8, 0}), ids(m.menu));

    // The watched replay of the browser also gains "Delete Replay".
    m.startLevelSelectWinMenu("intro", 5000, true, "");
    enterName(m, 1, "run1");
    EXPECT_EQ(9, frame(m, {RET}));
    EXPECT_EQ((std::vector<std::string>{"Watch Again", "Rename Replay", "Delete Replay", "Go Back"}),
              texts(m.menu));
    EXPECT_EQ((std::vector<int>{6, 8, 7, 0}), ids(m.menu));
    // The new row is drawn like the others that act on the replay.
    for (size_t i = 0; i + 1 < m.menu.items.size(); ++i)
        EXPECT_TRUE(m.menu.items[0].color == m.menu.items[i].color) << m.menu.items[i].text;
}

// A name typed in quick taps and Return right after it, at 150 ms a frame:
// the replay takes the whole name.
TEST_F(LevelEndMenuTest, AQuicklyTypedNameIsSavedWhole) {
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    enterName(m, 2, "");
    std::vector<vwtest::Tap> taps = vwtest::typing("fast run2", 10, 40, 40);
    const int last = taps.back().upMs;
    taps.push_back({fronta::RET, last + 30, last + 70});
    std::vector<int> results;
    keys->play(taps, 150, [&] {
        const int r = m.update(0.15f);
        if (r != LevelEndMenu::NOTHING) results.push_back(r);
    });
    EXPECT_EQ(std::vector<int>{LevelEndMenu::NAME_LIVE_REPLAY}, results);
    EXPECT_EQ("fast run2", m.replayName);
}

TEST_F(LevelEndMenuTest, AnotherReplaysNameIsTakenOnlyAfterOverwriteYes) {
    touch(named("run2"));
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    enterName(m, 2, "run2");
    sounds().clear();
    EXPECT_EQ(-1, frame(m, {RET}));
    EXPECT_EQ(LevelEndMenu::OVERWRITE, m.state);
    EXPECT_EQ("Overwrite?", m.confirmMenu.title);
    EXPECT_EQ(1, m.confirmMenu.selection);
    ASSERT_FALSE(sounds().empty());
    EXPECT_EQ(1, sounds()[0].first);

    EXPECT_EQ(-1, frame(m, {RET}));  // "No": back to the entry, text kept
    EXPECT_EQ(LevelEndMenu::NAME_ENTRY, m.state);
    EXPECT_EQ("run2", m.nameEntry.text);
    EXPECT_EQ(-1, frame(m, {RET}));
    EXPECT_EQ(-1, frame(m, {ESC}));  // Escape: back to the entry as well
    EXPECT_EQ(LevelEndMenu::NAME_ENTRY, m.state);
    EXPECT_EQ(-1, frame(m, {RET}));
    m.confirmMenu.selection = 0;
    EXPECT_EQ(5, frame(m, {RET}));
    EXPECT_EQ("run2", m.replayName);
    EXPECT_EQ(named("run2"), m.replayPath);
    EXPECT_EQ(0, m.confirmMenu.selection);  // reset
}

// File names that differ only in letter case name the same replay: the game
// keeps one index entry per name whatever the file system does.
TEST_F(LevelEndMenuTest, ANameInOtherLettersIsTakenOnlyAfterOverwriteYes) {
    for (const char* onDisk : {"RUN2", "Run2", "run2"}) {
        SCOPED_TRACE(onDisk);
        touch(named(onDisk));
        LevelEndMenu m;
        m.startLevelSelectWinMenu("intro", 5000, false, "");
        enterName(m, 2, "run2");
        EXPECT_EQ(-1, frame(m, {RET}));
        EXPECT_EQ(LevelEndMenu::OVERWRITE, m.state);
        EXPECT_EQ("", m.replayName);
        ASSERT_EQ(0, std::remove(named(onDisk).c_str()));
    }
}

TEST_F(LevelEndMenuTest, RenamingReturnsTheOldFileAndTheNewNameOrNothingForItsOwnName) {
    touch(named("abc"));
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, true, "abc");
    enterName(m, 1, "abc");
    EXPECT_EQ(-1, frame(m, {RET}));  // its own file: nothing to do
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ("abc", m.replayName);

    enterName(m, 1, "def");
    EXPECT_EQ(8, frame(m, {RET}));
    EXPECT_EQ("def", m.replayName);
    EXPECT_EQ(named("abc"), m.replayPath);  // the file to rename
    // Once the shell has renamed it, the next rename starts from the new file.
    ASSERT_EQ(0, std::rename(named("abc").c_str(), named("def").c_str()));
    enterName(m, 1, "def");
    EXPECT_EQ(named("def"), m.replayPath);
    EXPECT_EQ(-1, frame(m, {RET}));
    EXPECT_EQ(LevelEndMenu::MENU, m.state);

}

// A new name that differs from the replay's own only in letter case renames
// it; another replay whose name differs only in letter case is replaced only
// after "Overwrite?".
TEST_F(LevelEndMenuTest, RenamingToOtherLettersRenamesAndAnotherSpellingAsksFirst) {
    touch(named("abc"));
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, true, "abc");
    enterName(m, 1, "ABC");
    EXPECT_EQ(LevelEndMenu::RENAME, frame(m, {RET}));
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ("ABC", m.replayName);
    EXPECT_EQ(named("abc"), m.replayPath);  // the file to rename
    ASSERT_EQ(0, std::rename(named("abc").c_str(), named("ABC").c_str()));

    // Another replay's file under the name in other letters (a case-sensitive
    // disk holds both).
    touch(named("aBc"));
    for (const char* name : {"abc", "aBc", "Abc"}) {
        SCOPED_TRACE(name);
        enterName(m, 1, name);
        EXPECT_EQ(-1, frame(m, {RET}));
        EXPECT_EQ(LevelEndMenu::OVERWRITE, m.state);
        EXPECT_EQ(-1, frame(m, {RET}));  // "No"
        EXPECT_EQ(-1, frame(m, {ESC}));
        EXPECT_EQ(LevelEndMenu::MENU, m.state);
        EXPECT_EQ("ABC", m.replayName);
    }
    enterName(m, 1, "Abc");
    EXPECT_EQ(-1, frame(m, {RET}));
    m.confirmMenu.selection = 0;
    EXPECT_EQ(LevelEndMenu::RENAME, frame(m, {RET}));  // "Yes"
    EXPECT_EQ("Abc", m.replayName);
    EXPECT_EQ(named("ABC"), m.replayPath);
}

TEST_F(LevelEndMenuTest, EmptyOrUnsafeNamesKeepTheEntryOpen) {
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    settle(m);
    for (const char* bad : {"", "../x", "a/b", "a\\b", "..", "x..y", "tab\there"}) {
        SCOPED_TRACE(bad);
        m.state = LevelEndMenu::NAME_ENTRY;
        m.nameEntry.text = bad;
        sounds().clear();
        EXPECT_EQ(-1, frame(m, {RET}));
        EXPECT_EQ(LevelEndMenu::NAME_ENTRY, m.state);
        EXPECT_EQ("", m.replayName);
        ASSERT_EQ(1u, sounds().size());  // the Return sound still plays
        EXPECT_EQ(1, sounds()[0].first);
    }
    for (const char* good : {"run 1", "A_b", "x.y", "name-with-dash"})
        EXPECT_TRUE(LevelEndMenu::isValidReplayName(good));
}

TEST_F(LevelEndMenuTest, AbandonedEntryKeepsTheReplayShown) {
    touch(named("keep"));
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, true, "keep");
    enterName(m, 1, "other text");
    EXPECT_EQ(-1, frame(m, {ESC}));
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ("keep", m.replayName);
    EXPECT_EQ(named("keep"), m.replayPath);
    EXPECT_EQ(-1, choose(m, 2));  // Delete Replay
    EXPECT_EQ(LevelEndMenu::DELETE_REPLAY, m.state);
    EXPECT_EQ("Delete Replay?", m.confirmMenu.title);
    EXPECT_EQ(1, m.confirmMenu.selection);
    EXPECT_EQ(-1, frame(m, {ESC}));
    EXPECT_EQ(LevelEndMenu::MENU, m.state);
    EXPECT_EQ(-1, choose(m, 2));
    m.confirmMenu.selection = 0;
    EXPECT_EQ(7, frame(m, {RET}));
    EXPECT_EQ("keep", m.replayName);
}

TEST_F(LevelEndMenuTest, AFailedSaveOrRenamePutsTheReplayBack) {
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    enterName(m, 2, "run1");
    ASSERT_EQ(5, frame(m, {RET}));
    m.replayActionFailed("Could not save the replay");
    EXPECT_EQ("Could not save the replay", m.noticeText);
    EXPECT_EQ("", m.replayName);
    EXPECT_EQ("", m.replayPath);
    EXPECT_EQ((std::vector<int>{2, 4, 5, 0}), ids(m.menu));
    EXPECT_EQ("run1", m.nameEntry.text);  // kept for another try

    touch(named("old"));
    m.startLevelSelectWinMenu("intro", 5000, true, "old");
    EXPECT_EQ("", m.noticeText);
    enterName(m, 1, "new");
    ASSERT_EQ(8, frame(m, {RET}));
    m.replayActionFailed("Could not rename the replay");
    EXPECT_EQ("old", m.replayName);
    EXPECT_EQ(named("old"), m.replayPath);

    // The report stays until the next choice.
    frame(m, {});
    EXPECT_EQ("Could not rename the replay", m.noticeText);
    // A later failure (a delete, say) undoes no earlier, successful name.
    enterName(m, 1, "new");
    ASSERT_EQ(8, frame(m, {RET}));
    EXPECT_EQ("", m.noticeText);
    frame(m, {});
    m.replayActionFailed("Could not delete the replay");
    EXPECT_EQ("new", m.replayName);
}

// The notice below the box: broken at spaces into lines that keep 20 units
// from either edge at the notice's scale of 0.65, each centred. The fixture
// font's letters advance 10 and its space 5.
TEST_F(LevelEndMenuTest, TheNoticeIsBrokenIntoCentredLinesThatFitTheScreen) {
    struct Case {
        const char* what;
        const char* notice;
        float screenWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits in one line", "aaa bbb", 200, {"aaa bbb"}},
        // 65 x 0.65 = 42.25 fits 100 - 40; 100 x 0.65 = 65 does not.
        {"broken at the last space that fits", "aaa bbb ccc", 100, {"aaa bbb", "ccc"}},
        {"a word too wide stands alone", "aaaaaaaaaaaa b", 80, {"aaaaaaaaaaaa", "b"}},
        {"runs of spaces count as one", "  aaa   bbb  ", 200, {"aaa bbb"}},
        {"empty", "", 200, {}},
    };
    Qor::BitmapFont* font = globalResources()->allcapsSmallFont.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto laid = LevelEndMenu::noticeLayout(font, c.notice, c.screenWidth);
        std::vector<std::string> lines;
        for (const LevelEndMenu::NoticeLine& line : laid) {
            lines.push_back(line.text);
            EXPECT_FLOAT_EQ(0.65f * font->advance(line.text), line.width) << line.text;
            EXPECT_FLOAT_EQ(c.screenWidth / 2, line.x + line.width / 2) << line.text;
        }
        EXPECT_EQ(c.lines, lines);
    }
}
