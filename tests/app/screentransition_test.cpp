/*
 * Drives the change from one screen to another by hand-fed frame times, with no window. A begun
 * change parks current on SCREEN_TRANSITION while progress grows by twice the elapsed seconds: the
 * old screen is active below 0.5, the new one above it, and past 1 the new one becomes current.
 * Some pairs of screens skip all this and switch at once.
 */
#include "screentransition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ScreenTransitionTest, StartsOnTheMainMenu) {
    ScreenTransition t;
    EXPECT_EQ(t.current, SCREEN_MAIN_MENU);
    EXPECT_EQ(t.previous, SCREEN_MAIN_MENU);
    EXPECT_EQ(t.next, SCREEN_MAIN_MENU);
    EXPECT_TRUE(t.isActive(SCREEN_MAIN_MENU));
    EXPECT_FALSE(t.isActive(SCREEN_OPTIONS));
    EXPECT_EQ(t.flashAlpha(), 0);
}

// At 60 frames a second: about 15 frames of the old screen, then about 15 of the
// new one, which becomes current on the frame progress first passes 1.
TEST(ScreenTransitionTest, CrossOverAtSixtyFrames) {
    ScreenTransition t;
    t.begin(SCREEN_OPTIONS);
    EXPECT_EQ(t.current, SCREEN_TRANSITION);
    EXPECT_EQ(t.previous, SCREEN_MAIN_MENU);
    EXPECT_EQ(t.next, SCREEN_OPTIONS);
    int oldFrames = 0, newFrames = 0, frames = 0;
    while (t.running() && frames < 100) {
        // Each frame adds 1/30 to progress, so rounding decides whether frame 30 or 31 passes 1;
        // hence the tolerance of one below.
        t.advance(1.0f / 60);
        ++frames;
        if (t.isActive(SCREEN_MAIN_MENU)) ++oldFrames;
        if (t.isActive(SCREEN_OPTIONS)) ++newFrames;
        EXPECT_FALSE(t.isActive(SCREEN_MAIN_MENU) && t.isActive(SCREEN_OPTIONS));
    }
    EXPECT_EQ(t.current, SCREEN_OPTIONS);
    EXPECT_NEAR(frames, 30, 1);
    EXPECT_NEAR(oldFrames, 15, 1);
    EXPECT_NEAR(newFrames, 16, 1);  // the last frame has it current
    EXPECT_GT(t.progress, 1.0f);    // kept as it was
}

TEST(ScreenTransitionTest, MidpointShowsNeitherScreenAndFullFlash) {
    ScreenTransition t;
    t.begin(SCREEN_CREDITS);
    t.advance(0.25f);
    // Exact comparison works because 0.25 and its double have exact binary forms.
    ASSERT_EQ(t.progress, 0.5f);
    EXPECT_FALSE(t.isActive(SCREEN_MAIN_MENU));
    EXPECT_FALSE(t.isActive(SCREEN_CREDITS));
    EXPECT_FLOAT_EQ(t.flashAlpha(), 1.0f);
}

TEST(ScreenTransitionTest, LongFrameEndsTheChangeWithoutFlash) {
    ScreenTransition t;
    t.begin(SCREEN_PLAY_GAME_MENU);
    // Progress jumps from 0 to 1.2 in one step, so the midpoint is never shown.
    t.advance(0.6f);
    EXPECT_EQ(t.current, SCREEN_PLAY_GAME_MENU);
    EXPECT_EQ(t.flashAlpha(), 0);
}

TEST(ScreenTransitionTest, CutOvers) {
    struct Case {
        ScreenId from, to;
        bool cut;
    } cases[] = {
        {SCREEN_GAME, SCREEN_LEVEL_END, true},       {SCREEN_LEVEL_END, SCREEN_CONTINUE, true},
        {SCREEN_CONTINUE, SCREEN_GAME, true},        {SCREEN_LEVEL_END, SCREEN_GAME, false},
        {SCREEN_MAIN_MENU, SCREEN_GAME, false},      {SCREEN_MAIN_MENU, SCREEN_ATTRACT_REPLAY, false},
        {SCREEN_TRANSITION, SCREEN_LEVEL_END, true},
    };
    for (const Case& c : cases) {
        ScreenTransition t;
        // Set directly, so that begin() sees this screen as the one being left, without a change
        // leading up to it.
        t.current = c.from;
        t.begin(c.to);
        EXPECT_EQ(t.current == c.to, c.cut) << c.from << " -> " << c.to;
        EXPECT_EQ(t.previous, c.from);
        EXPECT_EQ(t.next, c.to);
        if (c.cut) {
            EXPECT_FALSE(t.isActive(c.from)) << "the screen left is not drawn";
            EXPECT_EQ(t.flashAlpha(), 0);
        }
    }
}

// A change begun in the first half of another starts from "no screen": nothing
// is active until the new progress passes the midpoint.
TEST(ScreenTransitionTest, ChangeDuringAChange) {
    ScreenTransition t;
    t.begin(SCREEN_OPTIONS);
    t.advance(0.1f);
    t.begin(SCREEN_MAIN_MENU);
    EXPECT_EQ(t.previous, SCREEN_TRANSITION);
    // The second begin restarts progress at 0: 14 frames bring it to about 0.47, still short of
    // the midpoint, and the 2/60 s after the loop lifts it to about 0.53.
    for (int i = 0; i < 14; ++i) {
        t.advance(1.0f / 60);
        EXPECT_FALSE(t.isActive(SCREEN_OPTIONS));
        EXPECT_FALSE(t.isActive(SCREEN_MAIN_MENU));
    }
    t.advance(2.0f / 60);
    EXPECT_TRUE(t.isActive(SCREEN_MAIN_MENU));
}

TEST(ScreenTransitionTest, FlashFollowsASine) {
    ScreenTransition t;
    t.begin(SCREEN_OPTIONS);
    t.advance(0.1f);
    EXPECT_NEAR(t.flashAlpha(), std::sin(3.14159265f * 0.2f), 1e-6);
    // Cutting to the screen already being faded in still ends the change and puts progress back to
    // 0, which the last check relies on.
    t.cut(SCREEN_OPTIONS);
    EXPECT_EQ(t.flashAlpha(), 0);
    t.advance(1);  // nothing runs: nothing moves
    EXPECT_EQ(t.progress, 0);
}

}  // namespace
