#pragma once
// The deadline of one step of a test that drives the real program: the time a
// step may take at most, times VW_TEST_TIME_SCALE (1 when unset), the one
// factor that gives a slower machine more room. A step waits on an event (a
// line printed, a window named, a screenshot taken) and fails only when the
// deadline passes without it.
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vwtest {

class StepDeadline {
public:
    explicit StepDeadline(double seconds)
        : until(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(seconds * scale()))) {}

    bool passed() const { return std::chrono::steady_clock::now() >= until; }

    // Polls `done` every `poll` until it holds (true) or the deadline passes (false).
    template <class Done>
    bool waitFor(Done done, std::chrono::milliseconds poll = std::chrono::milliseconds(50)) const {
        for (;;) {
            if (done()) return true;
            if (passed()) return false;
            std::this_thread::sleep_for(poll);
        }
    }

    static double scale() {
        const char* text = std::getenv("VW_TEST_TIME_SCALE");
        const double value = text ? std::atof(text) : 0;
        return value > 0 ? value : 1;
    }

private:
    std::chrono::steady_clock::time_point until;
};

}  // namespace vwtest
