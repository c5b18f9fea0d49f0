// The play-game menu without a window: the two pages and their keys, the tier
// grid, the start sequence with and without a saved run, and the best-times
// rows built from the campaign scores.
#include <gtest/gtest.h>

#include "difficultybox.h"
#include "frontb_fixture.h"
#include "maingamescore.h"
#include "playerprofile.h"
#include "playgamemenu.h"
#include "profilemanager.h"

using namespace frontb;

namespace {

class PlayGameMenuTest : public MenuTest {
protected:
    // One shell frame: the animation step of draw, then update.
    int shellFrame(PlayGameMenu& m, std::initializer_list<int> held, float dt = 0.01f) {
        // The order matters: the keys are set first, advance then moves slides and timers and lets
        // the continue list take its Return, and update reads the outcome in the same frame.
        frame(held);
        m.advance(dt);
        return m.update(dt);
    }
    // Runs frames without keys until `done` or for at most `seconds`; returns
    // the first result that is not -1.
    template <class F>
    int runUntil(PlayGameMenu& m, F done, float seconds = 5) {
        // At 0.01 s a frame, five seconds are about 500 frames. A result other than -1 ends the
        // run before `done` is asked, and since `done` is checked after a frame, at least one
        // frame runs. Running out of time also gives -1, so callers check the state they waited
        // for.
        for (float t = 0; t < seconds; t += 0.01f) {
            int r = shellFrame(m, {});
            if (r != -1) return r;
            if (done()) return -1;
        }
        return -1;
    }
    // Mode page -> tier page, fully slid in.
    void openTierPage(PlayGameMenu& m) {
        shellFrame(m, {RET});
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(PlayGameMenu::TIER_PAGE, m.state);
        runUntil(m, [&] { return m.pageSlide == 1; });
        ASSERT_EQ(1, m.pageSlide);
    }
    int press(PlayGameMenu& m, int key) {
        int r = shellFrame(m, {key});
        // The frame without keys releases the key, so the next press of the same key counts as
        // new. Its own result is dropped, and its time still moves slides and timers.
        shellFrame(m, {});
        return r;
    }
    static PlayerProfile& player() { return globalResources()->profileManager.getCurrentProfile(); }
};

}  // namespace

TEST_F(PlayGameMenuTest, StartsOnTheModePage) {
    PlayGameMenu m;
    EXPECT_EQ(PlayGameMenu::MODE_PAGE, m.state);
    EXPECT_EQ(5, m.maxDifficulty);
    EXPECT_EQ(0, m.chosenDifficulty);
    ASSERT_EQ(2u, m.continueMenu.items.size());
    EXPECT_EQ("Continue", m.continueMenu.items[0].text);
    // The ids run against the row order: Continue is the first row with id 1, Start New the second
    // with id 0.
    EXPECT_EQ(1, m.continueMenu.items[0].id);
    EXPECT_EQ("Start New", m.continueMenu.items[1].text);
    EXPECT_EQ(0, m.continueMenu.items[1].id);
}

TEST_F(PlayGameMenuTest, MaxDifficultyIsClampedAndAChangeResetsTheChoice) {
    PlayGameMenu m;
    m.setMaxDifficultyLevel(7);
    EXPECT_EQ(5, m.maxDifficulty);
    m.chosenDifficulty = 4;
    m.setMaxDifficultyLevel(5);  // same value: the choice stays
    EXPECT_EQ(4, m.chosenDifficulty);
    // Values below zero are raised to 0. As the maximum really changes here, the chosen tier 4
    // goes back to 0 and cannot lie above the new limit.
    m.setMaxDifficultyLevel(-2);
    EXPECT_EQ(0, m.maxDifficulty);
    EXPECT_EQ(0, m.chosenDifficulty);
}

TEST_F(PlayGameMenuTest, ModePageChoosesBetweenCampaignAndBrowser) {
    PlayGameMenu m;
    EXPECT_EQ(-1, press(m, RIGHT));
    EXPECT_TRUE(m.levelSelectChosen);
    EXPECT_EQ(-3, press(m, RET));  // the level browser; the state stays
    EXPECT_EQ(PlayGameMenu::MODE_PAGE, m.state);
    press(m, LEFT);
    EXPECT_FALSE(m.levelSelectChosen);
    // The moves to the right and back make one sound each; the Return on the browser adds none of
    // this kind.
    EXPECT_EQ(2, soundCount(0));
    EXPECT_EQ(-1, press(m, RET));
    EXPECT_EQ(PlayGameMenu::TIER_PAGE, m.state);
}

TEST_F(PlayGameMenuTest, EscapeLeavesOnlyOnceTheModePageIsBack) {
    PlayGameMenu m;
    openTierPage(m);
    press(m, ESC);  // tier page -> mode page, sliding back
    EXPECT_EQ(PlayGameMenu::MODE_PAGE, m.state);
    // Stops part of the way back, where the state already says mode page but the slide has not
    // reached 0. Escape does nothing there, and gives -2 only once the slide is exactly 0.
    runUntil(m, [&] { return m.pageSlide < 0.3f; });
    ASSERT_GT(m.pageSlide, 0);
    EXPECT_EQ(-1, press(m, ESC));
    runUntil(m, [&] { return m.pageSlide == 0; });
    EXPECT_EQ(-2, press(m, ESC));
}

TEST_F(PlayGameMenuTest, KeysAreIgnoredWhileThePagesCross) {
    PlayGameMenu m;
    shellFrame(m, {RET});
    runUntil(m, [&] { return m.pageSlide >= 0.3f; });
    ASSERT_LE(m.pageSlide, 0.7f);
    // Sets the key without shellFrame and updates with no time, so the slide stays between 0.3 and
    // 0.7 for this check. Neither the tier nor the mode choice may react.
    frame({RIGHT});
    EXPECT_EQ(-1, m.update(0));
    frame({});
    EXPECT_EQ(0, m.chosenDifficulty);
    EXPECT_FALSE(m.levelSelectChosen);
}

TEST_F(PlayGameMenuTest, TierGridMoves) {
    struct Case {
        // Left and Right wrap at the ends, Up and Down do not. The vertical moves depend on how
        // many tiers are open: from 3, Up leads to 2 when 3 is the highest tier but to 1 when all
        // six are open.
        int max, from, key, to;
    } cases[] = {
        {3, 3, UP, 2},   {3, 2, DOWN, 3}, {3, 3, RIGHT, 0}, {3, 0, LEFT, 3}, {3, 1, DOWN, 3}, {3, 3, DOWN, 3},
        {5, 3, UP, 1},   {5, 4, UP, 2},   {5, 5, UP, 2},    {5, 2, DOWN, 4}, {5, 0, UP, 0},   {5, 5, RIGHT, 0},
        {2, 1, DOWN, 1}, {2, 2, DOWN, 2}, {1, 0, DOWN, 1},  {0, 0, LEFT, 0}, {0, 0, RIGHT, 0}, {0, 0, DOWN, 0},
        {0, 0, UP, 0},
    };
    PlayGameMenu m;
    openTierPage(m);
    for (const Case& c : cases) {
        // The maximum goes first because a change of it resets the choice, which would wipe out
        // the starting tier.
        m.setMaxDifficultyLevel(c.max);
        m.chosenDifficulty = c.from;
        sounds().clear();
        // Puts the pulse away from its restart values, so that a restart can be seen.
        difficultybox::color = 0.3f;
        difficultybox::color_dir = false;
        press(m, c.key);
        EXPECT_EQ(c.to, m.chosenDifficulty) << "max " << c.max << " from " << c.from << " key " << c.key;
        // Left and Right sound even when a single tier wraps onto itself; Up and Down sound only
        // when the tier changes.
        const bool moved = c.key == LEFT || c.key == RIGHT || c.to != c.from;
        EXPECT_EQ(moved ? 1 : 0, soundCount(0)) << "max " << c.max << " from " << c.from << " key " << c.key;
        if (moved) {
            EXPECT_EQ(0.8f, difficultybox::color);  // the highlight pulse starts over
            EXPECT_TRUE(difficultybox::color_dir);
        }
    }
}

TEST_F(PlayGameMenuTest, ChosenBoxGrowsOthersShrink) {
    PlayGameMenu m;
    openTierPage(m);
    // Tier 0 is the chosen one. Box 1 starts at full size, so one second of frames tests both
    // directions, and each scale must stop exactly at its limit.
    m.boxScale[1] = 1.2f;
    for (int i = 0; i < 20; ++i) shellFrame(m, {}, 0.05f);
    EXPECT_EQ(1.2f, m.boxScale[0]);
    EXPECT_EQ(1.0f, m.boxScale[1]);
}

TEST_F(PlayGameMenuTest, TierWithoutSavedRunStartsAfterTwoThirdsOfASecond) {
    PlayGameMenu m;
    openTierPage(m);
    m.chosenDifficulty = 2;
    float t = 0;
    // Written out instead of using press, whose extra frame would run the start timer before t
    // begins to count.
    frame({RET});
    m.advance(0.01f);
    EXPECT_EQ(-1, m.update(0.01f));
    EXPECT_EQ(PlayGameMenu::STARTING, m.state);
    EXPECT_FALSE(m.hasSavedGame);
    int r = -1;
    // The limit of two seconds ends the loop if no result ever comes.
    while (r == -1 && t < 2) {
        frame({});
        m.advance(0.01f);
        t += 0.01f;
        r = m.update(0.01f);
    }
    // The result that starts the game is the tier number itself.
    EXPECT_EQ(2, r);
    EXPECT_NEAR(0.67f, t, 0.02f);
    EXPECT_FALSE(m.loadSave());
    EXPECT_EQ(0, m.panelFade);
}

TEST_F(PlayGameMenuTest, EscapeDuringTheStartGoesBackToTheTiers) {
    PlayGameMenu m;
    openTierPage(m);
    press(m, RET);
    shellFrame(m, {});
    const int soundsBefore = (int)sounds().size();
    press(m, ESC);
    EXPECT_EQ(PlayGameMenu::TIER_PAGE, m.state);
    EXPECT_EQ(soundsBefore, (int)sounds().size());  // no sound for this Escape
    // The start timer runs back to 0 after the Escape instead of jumping there.
    runUntil(m, [&] { return m.startTimer == 0; });
    EXPECT_EQ(0, m.startTimer);
}

TEST_F(PlayGameMenuTest, SavedRunAsksContinueOrStartNew) {
    for (bool startNew : {false, true}) {
        PlayGameMenu m;
        openTierPage(m);
        // Slot 0 belongs to tier 0, the default choice. It is filled after the menu is open, so
        // the saved run is looked up when Return is pressed.
        player().saves[0].levelIndex = 3;
        press(m, RET);
        EXPECT_TRUE(m.hasSavedGame);
        // The sequence waits at 0.5 for the choice.
        for (int i = 0; i < 200; ++i) ASSERT_EQ(-1, shellFrame(m, {}));
        EXPECT_EQ(0.5f, m.startTimer);
        EXPECT_EQ(0.2f, m.panelFade);
        if (startNew) press(m, DOWN);
        frame({RET});
        m.advance(0.01f);  // the continue list takes the Return
        EXPECT_FALSE(m.hasSavedGame);
        frame({});
        // The condition is never true, so only a result or the five seconds can end this run.
        int r = runUntil(m, [] { return false; });
        EXPECT_EQ(0, r);
        EXPECT_EQ(!startNew, m.loadSave()) << startNew;
        EXPECT_FALSE(m.hasSavedGame);
    }
}

TEST_F(PlayGameMenuTest, BestTimesOfTheChosenTier) {
    PlayGameMenu m;
    m.recalcDisplayScores(true);
    EXPECT_TRUE(m.displayScores.empty());  // drawn as "No Times"

    auto guid = [](const std::string& name, int online) {
        PlayerProfile p;
        p.name = name;
        p.online = online;
        p.buildGUID();
        return p.GUID;
    };
    auto& scores = globalResources()->levelHashTable.mainGameScores;
    // The times fall from 72000 for p0 to 61000 for p11, so they go in slowest first and the table
    // has to sort them.
    for (int i = 0; i < 12; ++i) scores.insert(MainGameScore{1, 60000 + 1000 * (12 - i), guid("p" + std::to_string(i), 0)});
    scores.insert(MainGameScore{1, 50000, guid("zed", 1)});
    scores.insert(MainGameScore{1, 50000, guid("amy", 0)});
    // A far better time, but of tier 2; it must not show up among those of tier 1.
    scores.insert(MainGameScore{2, 1000, guid("other", 0)});
    m.chosenDifficulty = 1;
    m.recalcDisplayScores(false);
    // Fourteen scores belong to this tier and the list stops at ten.
    ASSERT_EQ(10u, m.displayScores.size());
    // Equal times in GUID order: "amy" < "zed" bytewise.
    EXPECT_EQ("0:50:00", m.displayScores[0].timeText);
    EXPECT_EQ(Qor::BitmapFont::colorString(Qor::Vector3(0.95f, 0.95f, 0.87f)) + "amy", m.displayScores[0].nameText);
    EXPECT_EQ(Qor::BitmapFont::colorString(Qor::Vector3(1, 0.9f, 0.2f)) + "zed", m.displayScores[1].nameText);
    EXPECT_EQ("1:01:00", m.displayScores[2].timeText);
    // After the two equal times the rows run from 61000 in steps of 1000, so row 9 holds 68000.
    // The slowest four are cut.
    EXPECT_EQ("1:08:00", m.displayScores[9].timeText);
    m.chosenDifficulty = 0;
    m.recalcDisplayScores(false);
    EXPECT_TRUE(m.displayScores.empty());
}

TEST_F(PlayGameMenuTest, IconTableLivesWithTheMenu) {
    {
        PlayGameMenu m;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(m.difficultyIcons[i].get(), d_t[i]);
    }
    // The table holds plain pointers to icons the menu owns. They must be cleared with the menu or
    // they would point at freed memory.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(nullptr, d_t[i]);
}

TEST(DifficultyBoxLabel, TierColoursBlendTowardWhiteWithTheHighlight) {
    difficultybox::color = 0.5f;
    difficultybox::color_dir = true;
    // dt 0: the pulse stays at 0.5 for the check.
    EXPECT_EQ(Qor::Vector3(1, 0.5f, 1), difficultyLabelColor(0, true, 0, 0));
    // Without highlight or flashing the tier keeps its plain colour, whatever the pulse is. The
    // highlight mixes in white by the pulse: at 0.5 the blue of tier 3 becomes (0.5, 0.5, 1).
    EXPECT_EQ(Qor::Vector3(1, 1, 0), difficultyLabelColor(1, false, 0, 0));
    EXPECT_EQ(Qor::Vector3(1, 1, 1), difficultyLabelColor(2, false, 2, 0));  // flashing
    EXPECT_EQ(Qor::Vector3(0.5f, 0.5f, 1), difficultyLabelColor(3, true, 0, 0));
    EXPECT_EQ(Qor::Vector3(1, 0, 0), difficultyLabelColor(4, false, 0, 0));
    EXPECT_EQ(Qor::Vector3(1, 1, 1), difficultyLabelColor(5, false, 0, 0));  // idle Psycho: white
    EXPECT_STREQ("TUTORIAL", difficultyLabel(0));
    EXPECT_STREQ("PSYCHO", difficultyLabel(5));
}

TEST(DifficultyBoxLabel, PulseTurnsAtTheEnds) {
    difficultybox::color = 0.9f;
    difficultybox::color_dir = true;
    // Half of dt is added: 0.9 + 0.2 would be 1.1, so the value is held at 1 and the direction
    // turns. The next call takes 0.2 off again.
    difficultyLabelColor(0, true, 0, 0.4f);  // +0.2: turns at 1
    EXPECT_EQ(1.0f, difficultybox::color);
    EXPECT_FALSE(difficultybox::color_dir);
    difficultyLabelColor(0, true, 0, 0.4f);
    EXPECT_FLOAT_EQ(0.8f, difficultybox::color);
}

TEST(DifficultyBoxLabel, PsychoCyclesRedGreenBlueInFourSecondsEach) {
    difficultybox::psycho_color = 0;
    difficultybox::psycho_color_transition = 0;
    // Two of four seconds is half the blend. The full strength is 0.8, so red has fallen to 0.4
    // and green has risen to 0.4.
    Qor::Vector3 c = difficultyLabelColor(5, false, 2, 2.0f);  // flashing, half way red -> green
    EXPECT_NEAR(0.4f, c.x, 1e-5);
    EXPECT_NEAR(0.4f, c.y, 1e-5);
    EXPECT_EQ(0, c.z);
    // 0.5 + 2.01 / 4 is 1.0025. The excess is dropped, and the next step starts from exactly 0.
    difficultyLabelColor(5, false, 2, 2.01f);  // past 1: next step
    EXPECT_EQ(1, difficultybox::psycho_color);
    EXPECT_EQ(0, difficultybox::psycho_color_transition);
    c = difficultyLabelColor(5, false, 2, 0);
    EXPECT_EQ(Qor::Vector3(0, 0.8f, 0), c);
    // The cycle is kept in globals that outlive the test, so both go back to 0.
    difficultybox::psycho_color = 0;
    difficultybox::psycho_color_transition = 0;
}
