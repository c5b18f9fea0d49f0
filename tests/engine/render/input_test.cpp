// Down- and up-edges of the polled input, handed out once per press, and slots
// outside the table (a key binding from a hand-edited config.ini).
#include "input.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace Qor;

namespace {

// Feeds the state of each frame from the test instead of from SDL.
class FedInput : public Input {
public:
    void fillCurrentState() override {
        std::memset(currentState, 0, sizeof(currentState));
        for (int k : held) currentState[k] = 1;
    }
    void frame(std::vector<int> keys) {
        held = keys;
        endFrame();
    }
    std::vector<int> held;
};

}  // namespace

TEST(Input, StartsWithEverySlotUp) {
    FedInput in;
    for (int s = 0; s < Input::NUM_SLOTS; ++s) {
        EXPECT_FALSE(in.keyDown(s));
        EXPECT_TRUE(in.keyUp(s));
    }
    EXPECT_FALSE(in.keyDown());
    EXPECT_FALSE(in.keyPressed());
}

TEST(Input, HeldKeyIsPressedOnlyInItsFirstFrame) {
    FedInput in;
    in.frame({97});
    EXPECT_TRUE(in.keyDown(97));
    EXPECT_TRUE(in.keyPressed(97));
    EXPECT_FALSE(in.keyPressed(97)) << "a second query in the same frame gets nothing";
    EXPECT_TRUE(in.keyDown(97)) << "consuming the edge does not release the key";
    in.frame({97});
    EXPECT_TRUE(in.keyDown(97));
    EXPECT_FALSE(in.keyPressed(97));
    EXPECT_FALSE(in.keyReleased(97));
    in.frame({});
    EXPECT_TRUE(in.keyUp(97));
    EXPECT_TRUE(in.keyReleased(97));
    EXPECT_FALSE(in.keyReleased(97)) << "the release is handed out once too";
    EXPECT_FALSE(in.keyPressed(97));
}

TEST(Input, AnyKeyPressedConsumesOneEdgeAtATimeLowestFirst) {
    FedInput in;
    in.frame({300, 13});
    EXPECT_TRUE(in.keyPressed());
    EXPECT_FALSE(in.keyPressed(13)) << "the lower slot went first";
    EXPECT_TRUE(in.keyPressed(300));
    EXPECT_FALSE(in.keyPressed());

    in.frame({});
    in.frame({Input::MOUSE_LEFT, 5});
    EXPECT_TRUE(in.keyPressed());
    EXPECT_TRUE(in.keyPressed());
    EXPECT_FALSE(in.keyPressed());
}

TEST(Input, MouseButtonsCountForTheAnyKeyQueries) {
    FedInput in;
    in.frame({Input::MOUSE_RIGHT});
    EXPECT_TRUE(in.keyDown());
    EXPECT_TRUE(in.keyPressed());
}

TEST(Input, TheNoKeySlotIsNeverHeldByTheRealFill) {
    Input in;  // polls SDL's tables, which are zero without any window
    in.wheelUp = true;
    in.endFrame();
    EXPECT_FALSE(in.keyDown(Input::NO_KEY));
    EXPECT_TRUE(in.keyDown(Input::WHEEL_UP));
    EXPECT_FALSE(in.wheelUp) << "the fill clears the latch";
    in.endFrame();
    EXPECT_FALSE(in.keyDown(Input::WHEEL_UP));
}

TEST(Input, SlotOutsideTheTableIsNeverHeldNeverPressedAndWritesNothing) {
    FedInput in;
    in.frame({0, 1, 327, 328});
    in.previousState[0] = 0;
    unsigned char before[2 * Input::NUM_SLOTS + 2];
    auto snapshot = [&](unsigned char* out) {
        std::memcpy(out, in.currentState, Input::NUM_SLOTS);
        std::memcpy(out + Input::NUM_SLOTS, in.previousState, Input::NUM_SLOTS);
        out[2 * Input::NUM_SLOTS] = in.wheelUp;
        out[2 * Input::NUM_SLOTS + 1] = in.wheelDown;
    };
    snapshot(before);
    for (int slot : {-1, -2, Input::NUM_SLOTS, 330, 1000, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(in.keyDown(slot)) << slot;
        EXPECT_TRUE(in.keyUp(slot)) << slot;
        EXPECT_FALSE(in.keyPressed(slot)) << slot;
        EXPECT_FALSE(in.keyReleased(slot)) << slot;
    }
    unsigned char after[sizeof(before)];
    snapshot(after);
    EXPECT_EQ(std::memcmp(before, after, sizeof(before)), 0);
}

// Presses latched from the event queue: a tap shorter than a frame.
TEST(InputLatch, ATapBetweenTwoFramesIsDownForOneFrameAndPressedOnce) {
    for (int slot : {97, Input::MOUSE_LEFT, Input::MOUSE_RIGHT}) {
        SCOPED_TRACE(slot);
        FedInput in;
        in.frame({});
        in.latchPress(slot);
        in.latchRelease(slot);
        in.frame({});
        EXPECT_TRUE(in.keyDown(slot));
        EXPECT_TRUE(in.keyDown());
        EXPECT_TRUE(in.keyPressed(slot));
        EXPECT_FALSE(in.keyPressed(slot)) << "one tap, one edge";
        in.frame({});
        EXPECT_FALSE(in.keyDown(slot));
        EXPECT_TRUE(in.keyReleased(slot));
        EXPECT_FALSE(in.keyPressed());
        in.frame({});
        EXPECT_FALSE(in.keyReleased(slot));
    }
}

// Each frame shows the presses since the one before in the order they came,
// a slot at most once; a slot pressed again waits for the next frame with
// every press after it, so the order across frames is kept too.
TEST(InputLatch, FramePressesKeepTheirOrderAndASecondPressWaitsForTheNextFrame) {
    struct Case {
        std::vector<int> pressed;              // between two frames, each down and up
        std::vector<std::vector<int>> frames;  // the presses of the frames that follow
    } cases[] = {
        {{'q', 'u', 'i'}, {{'q', 'u', 'i'}, {}}},
        {{'l', 'l', 'x'}, {{'l'}, {'l', 'x'}, {}}},
        {{'a', 'b', 'a', 'c', 'a'}, {{'a', 'b'}, {'a', 'c'}, {'a'}, {}}},
        {{Input::MOUSE_LEFT, Input::MOUSE_LEFT}, {{Input::MOUSE_LEFT}, {Input::MOUSE_LEFT}, {}}},
        // A Return ends its frame: what went down after it is the next frame's.
        {{'a', 13, 's', 'e'}, {{'a', 13}, {'s', 'e'}, {}}},
        {{13, 13, 'x'}, {{13}, {13}, {'x'}, {}}},
        {{'n', 13, 13}, {{'n', 13}, {13}, {}}},
    };
    for (const Case& c : cases) {
        FedInput in;
        for (int slot : c.pressed) {
            in.latchPress(slot);
            in.latchRelease(slot);
        }
        for (size_t f = 0; f < c.frames.size(); ++f) {
            in.frame({});
            std::vector<int> got;
            for (const Input::Press& p : in.framePresses()) got.push_back(p.slot);
            EXPECT_EQ(c.frames[f], got) << "frame " << f << " of case starting " << c.pressed[0];
            for (int slot : got) EXPECT_TRUE(in.keyPressed(slot)) << slot;
            EXPECT_FALSE(in.keyPressed()) << "nothing else went down";
        }
    }
}

// A key still held at the poll whose press waits for a later frame (after a
// Return, or behind a slot pressed twice) shows held, but is pressed only in
// the frame that takes it, and once.
TEST(InputLatch, APressLeftForTheNextFrameIsNotPressedInThisOne) {
    const struct {
        std::vector<int> tapped;  // down and up between two frames
        int held;                 // then down, and still down at the polls
        std::vector<std::vector<int>> frames;
    } cases[] = {
        {{'a', 13}, 's', {{'a', 13}, {'s'}, {}}},
        {{'a', 'b', 'a'}, 'c', {{'a', 'b'}, {'a', 'c'}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        FedInput in;
        for (int slot : c.tapped) {
            in.latchPress(slot);
            in.latchRelease(slot);
        }
        in.latchPress(c.held);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            in.frame({c.held});
            EXPECT_TRUE(in.keyDown(c.held));
            std::vector<int> got;
            for (const Input::Press& p : in.framePresses()) got.push_back(p.slot);
            EXPECT_EQ(c.frames[f], got) << "frame " << f;
            for (int slot : got) EXPECT_TRUE(in.keyPressed(slot)) << slot;
            EXPECT_FALSE(in.keyPressed()) << "frame " << f << ": nothing else is pressed";
        }
    }
}

// The player may bind Return to another key; that key then ends the frame.
TEST(InputLatch, TheReturnSlotFollowsTheBinding) {
    FedInput in;
    in.setReturnSlot(271);
    for (int slot : {(int)'a', 13, 271, (int)'b'}) {
        in.latchPress(slot);
        in.latchRelease(slot);
    }
    in.frame({});
    EXPECT_EQ(3u, in.framePresses().size()) << "13 is no Return here, 271 is";
    in.frame({});
    EXPECT_EQ(1u, in.framePresses().size());
}

TEST(InputLatch, AHeldKeyTappedAgainBetweenPollsIsPressedAgainAndAHeldOneIsNot) {
    FedInput in;
    in.latchPress(97);
    in.frame({97});
    EXPECT_TRUE(in.keyPressed(97));
    in.frame({97});
    EXPECT_FALSE(in.keyPressed(97)) << "held, no new press";
    EXPECT_TRUE(in.framePresses().empty());
    // Up and down again between two polls that both see it down.
    in.latchRelease(97);
    in.latchPress(97);
    in.frame({97});
    EXPECT_TRUE(in.keyPressed(97));
    in.frame({97});
    EXPECT_FALSE(in.keyPressed(97));
}

// Presses that reached no event (a test holding keys, a queue that
// overflowed) still count, after the latched ones and lowest slot first.
TEST(InputLatch, PressesSeenOnlyByPollingFollowTheLatchedOnes) {
    FedInput in;
    in.latchPress('z');
    in.frame({'m', 'a', 'z'});
    std::vector<int> got;
    for (const Input::Press& p : in.framePresses()) got.push_back(p.slot);
    EXPECT_EQ((std::vector<int>{'z', 'a', 'm'}), got);
    in.frame({'m', 'a', 'z'});
    EXPECT_TRUE(in.framePresses().empty());
}

TEST(InputLatch, EachPressKnowsWhatWasHeldAsItWentDown) {
    const int SHIFT = 304;
    FedInput in;
    in.latchPress(SHIFT);
    in.latchPress('a');
    in.latchRelease('a');
    in.latchRelease(SHIFT);
    in.latchPress('b');
    in.frame({'b'});
    ASSERT_EQ(3u, in.framePresses().size());
    EXPECT_TRUE(in.framePresses()[1].holds(SHIFT)) << "'a' went down under Shift";
    EXPECT_FALSE(in.framePresses()[2].holds(SHIFT)) << "'b' after Shift came up";
    EXPECT_FALSE(in.framePresses()[2].holds(-1));
    EXPECT_FALSE(in.framePresses()[2].holds(Input::NUM_SLOTS));
    // Shift held at the poll, with no event for it: a later press still sees it.
    in.frame({SHIFT});
    in.latchPress('c');
    in.frame({SHIFT});
    ASSERT_EQ(1u, in.framePresses().size());
    EXPECT_TRUE(in.framePresses()[0].holds(SHIFT));
}

TEST(InputLatch, SlotsOutsideTheTableAreIgnoredAndAFloodIsBounded) {
    FedInput in;
    for (int slot : {-1, Input::NUM_SLOTS, INT_MAX, INT_MIN}) {
        in.latchPress(slot);
        in.latchRelease(slot);
    }
    in.frame({});
    EXPECT_TRUE(in.framePresses().empty());
    EXPECT_FALSE(in.keyDown());
    // A thousand presses of one key: one per frame, and only as many as wait.
    for (int i = 0; i < 1000; ++i) {
        in.latchPress(97);
        in.latchRelease(97);
    }
    size_t frames = 0;
    for (; frames < 2000; ++frames) {
        in.frame({});
        if (in.framePresses().empty()) break;
    }
    EXPECT_EQ(Input::MAX_PENDING_PRESSES, frames);
}
