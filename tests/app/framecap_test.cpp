/*
 * Checks the frame pacing arithmetic on made-up end times, so no test sleeps or reads a clock, and
 * then the parsing of the rate from the environment.
 */
#include "framecap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each row: the frames' end times (µs) and the wait expected after each.
struct PacingCase {
    const char* what;
    unsigned rate;
    std::vector<uint64_t> ends;
    std::vector<uint64_t> waits;
};

// Due times build on each other: an end at 1000 makes 21000 and then 41000 due, so ends at 6000
// and 27000 wait 15000 and 14000. A late end restarts the count: 45000 + 20000 - 50000 leaves
// 15000.
TEST(FrameCapTest, PacesFramesToTheRateWithoutDebt) {
    const PacingCase cases[] = {
        {"no cap never waits", 0, {0, 10, 20}, {0, 0, 0}},
        // 50 a second: 20 ms a frame. The first frame only starts the clock.
        {"a quick frame waits out its length", 50, {1000, 6000, 27000}, {0, 15000, 14000}},
        {"a late frame waits nothing and is not made up", 50, {0, 45000, 50000}, {0, 0, 15000}},
        {"a frame that ends on time waits nothing", 50, {0, 20000, 40000}, {0, 0, 0}},
    };
    for (const PacingCase& c : cases) {
        // A new cap for each row, since a wait depends on the frames before it.
        FrameCap cap(c.rate);
        for (size_t i = 0; i < c.ends.size(); ++i)
            EXPECT_EQ(cap.waitAfterFrame(c.ends[i]), c.waits[i]) << c.what << ", frame " << i;
    }
}

TEST(FrameCapTest, ReadsOnlyAWholeRateInRangeFromTheEnvironment) {
    const char* name = FrameCap::ENVIRONMENT_VARIABLE;
    // 1 and 1000 are the accepted limits; a refused text gives 0, the same as unset.
    const struct {
        const char* value;  // nullptr: unset
        unsigned rate;
    } cases[] = {{nullptr, 0}, {"", 0}, {"60", 60}, {"1", 1}, {"1000", 1000}, {"0", 0},
                 {"1001", 0}, {"-5", 0}, {"60fps", 0}, {"fast", 0}};
    for (const auto& c : cases) {
        if (c.value) setenv(name, c.value, 1);
        else unsetenv(name);
        EXPECT_EQ(FrameCap::rateFromEnvironment(), c.rate) << (c.value ? c.value : "(unset)");
    }
    // Keeps the last row's value from reaching later tests in this process.
    unsetenv(name);
}

}  // namespace
