/*
 * Turns a frame rate into a period in whole microseconds, 60 giving 16666, and measures each wait
 * from the planned start of the frame just ended.
 */
#include "framecap.h"

#include <cstdlib>

unsigned FrameCap::rateFromEnvironment() {
    const char* text = std::getenv(ENVIRONMENT_VARIABLE);
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long rate = std::strtol(text, &end, 10);
    if (*end != '\0' || rate < 1 || rate > 1000) return 0;
    return (unsigned)rate;
}

FrameCap::FrameCap(unsigned framesPerSecond) : periodUS(framesPerSecond ? 1000000u / framesPerSecond : 0) {}

uint64_t FrameCap::waitAfterFrame(uint64_t nowUS) {
    if (periodUS == 0) return 0;
    if (!started) {
        started = true;
        frameStartUS = nowUS;
        return 0;
    }
    const uint64_t nextStart = frameStartUS + periodUS;
    const uint64_t wait = nextStart > nowUS ? nextStart - nowUS : 0;
    // After a late frame wait is 0, so the schedule restarts from nowUS.
    frameStartUS = nowUS + wait;
    return wait;
}
