// An upper bound on the frame rate for the programs the end-to-end tests
// start. Those tests wait on the program's own clock (a countdown, a replay
// played to its end); drawing as fast as a processor allows while they wait
// only takes processors from the tests beside them. A player's program has no
// cap: its frames are paced by the display's vertical sync.
#pragma once

#include <cstdint>

class FrameCap {
public:
    // The variable the test programs set: frames a second, 1 to 1000.
    static constexpr const char* ENVIRONMENT_VARIABLE = "VW_TEST_FRAME_RATE";

    // The cap asked for in the environment; 0 (none) when the variable is
    // unset or not a whole number in range.
    static unsigned rateFromEnvironment();
    // 0 caps nothing.
    explicit FrameCap(unsigned framesPerSecond);

    // Microseconds to wait after the frame that ended at `nowUS` so that the
    // next one starts no sooner than a frame's length after this one
    // started; 0 when that time has passed or nothing is capped. A frame that
    // ran late leaves no debt: the next is not hurried.
    uint64_t waitAfterFrame(uint64_t nowUS);

private:
    uint64_t periodUS;
    uint64_t frameStartUS = 0;
    bool started = false;
};
