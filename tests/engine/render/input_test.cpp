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
