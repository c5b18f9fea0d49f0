#include "editor_fixture.h"

using namespace edtest;

class PollerTest : public EditorTest {};

TEST_F(PollerTest, KeyEdgesComeFromTwoSnapshotsAndQueriesDoNotConsume) {
    frame({});
    frame({'a'});
    EXPECT_TRUE(key_pressed('a'));
    EXPECT_TRUE(key_pressed('a'));  // asked twice in a frame: same answer
    EXPECT_TRUE(key_down('a'));
    frame({'a'});
    EXPECT_FALSE(key_pressed('a'));
    EXPECT_TRUE(key_down('a'));
    frame({});
    EXPECT_TRUE(key_released('a'));
    EXPECT_TRUE(key_up('a'));
}

TEST_F(PollerTest, FirstPollReportsHeldKeysAsPressedButNotHeldButtons) {
    script().keys[(int)'x'] = 1;
    script().buttons = 1;
    input->endFrame();
    input->endFrame();  // held for a while already: no press for the engine
    poll_sdl();
    EXPECT_TRUE(key_pressed('x'));
    EXPECT_TRUE(button_down(1));
    EXPECT_FALSE(button_pressed(1));
}

TEST_F(PollerTest, UnpressedKeyReadsUpThisFrameAndPressedAgainNext) {
    frame({});
    frame({'q'});
    key_unpress('q');
    EXPECT_FALSE(key_down('q'));
    EXPECT_FALSE(key_pressed('q'));
    EXPECT_TRUE(key_up('q'));
    frame({'q'});
    EXPECT_TRUE(key_pressed('q'));
}

TEST_F(PollerTest, DoubleClickWindowIs499Milliseconds) {
    for (uint32_t gap : {499u, 500u}) {
        sdlwrap_reset();
        frame({});
        frame({}, 1);  // press
        frame({}, 1);  // the press is timed at this poll
        uint32_t timed = script().now;
        frame({}, 0);
        frame({}, 1);  // second press
        EXPECT_TRUE(button_pressed(1));
        script().now = timed + gap;
        EXPECT_EQ(double_click(1), gap == 499) << gap;
    }
}

TEST_F(PollerTest, UnpressedButtonIsNoPressNoDoubleClickAndIsNeverTimed) {
    frame({});
    frame({}, 1);
    frame({}, 0);
    frame({}, 1);
    button_unpress(1);
    EXPECT_FALSE(button_pressed(1));
    EXPECT_FALSE(double_click(1));
    EXPECT_TRUE(button_down(1));
    frame({}, 0, 1);
    frame({}, 1, 1);
    // Only the first press was timed, long before: no double click.
    script().now += 1000;
    EXPECT_FALSE(double_click(1));
}

TEST_F(PollerTest, MouseMapsWindowPixelsToTheVirtualScreen) {
    int x, y;
    script().mouseX = 0;
    script().mouseY = 0;
    get_mouse_pos(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 767);
    script().mouseX = 1023;
    script().mouseY = 767;
    get_mouse_pos(&x, &y);
    EXPECT_EQ(x, 1022);
    EXPECT_EQ(y, 0);
    set_mouse_pos(172, 400);
    ASSERT_EQ(script().warps.size(), 1u);
    EXPECT_EQ(script().warps[0].first, 172);
}

TEST_F(PollerTest, WheelPrefersDownAndDefaultsToMinus100) {
    EXPECT_EQ(get_wheel_state(), -100);
    input->currentState[Qor::Input::WHEEL_UP] = 1;
    EXPECT_EQ(get_wheel_state(), 1);
    input->currentState[Qor::Input::WHEEL_DOWN] = 1;
    EXPECT_EQ(get_wheel_state(), 2);
}

// A key binding from a hand-edited config.ini may lie outside the key table.
TEST_F(PollerTest, KeysAndButtonsOutsideTheTablesReadAsUpAndWriteNothing) {
    frame({});
    for (int k : {-1, 323, 328, 100000}) {
        EXPECT_FALSE(key_down(k));
        EXPECT_FALSE(key_pressed(k));
        EXPECT_TRUE(key_up(k));
        key_unpress(k);
    }
    for (int b : {0, 9, 40, -3}) {
        EXPECT_FALSE(button_down(b));
        EXPECT_FALSE(double_click(b));
        button_unpress(b);
    }
}

// A key and a button that went down and up again between two polls, which the
// snapshots never saw, read as down and pressed in the next frame only; the
// click is timed like any other. What the engine saw only by polling comes
// after them in the typed order, lowest first.
TEST_F(PollerTest, PressesLatchedBetweenPollsReadAsPressedForOneFrame) {
    frame({});
    input->latchPress('x');
    input->latchRelease('x');
    input->latchPress(Qor::Input::MOUSE_LEFT);
    input->latchRelease(Qor::Input::MOUSE_LEFT);
    input->latchPress('a');
    input->latchRelease('a');
    frame({'m'});
    EXPECT_TRUE(key_pressed('x'));
    EXPECT_TRUE(key_down('x'));
    EXPECT_TRUE(button_pressed(1));
    EXPECT_FALSE(button_pressed(3));
    std::string order;
    for (const KeyPress& p : key_presses()) order += (char)p.key;
    EXPECT_EQ("xam", order);
    frame({}, 0, 100);
    EXPECT_FALSE(key_down('x'));
    EXPECT_TRUE(key_released('x'));
    EXPECT_FALSE(button_down(1));
    EXPECT_TRUE(button_released(1));
    EXPECT_TRUE(key_presses().empty());
    // A second quick click within the double-click time.
    input->latchPress(Qor::Input::MOUSE_LEFT);
    input->latchRelease(Qor::Input::MOUSE_LEFT);
    frame({}, 0, 100);
    EXPECT_TRUE(double_click(1));
}
