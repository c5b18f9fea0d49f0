#pragma once
// Engine input whose held keys come from the test, never from SDL: each frame
// holds exactly the keys in `held`, and the edges against the previous frame
// are the presses and releases. Presses that came and went between two frames
// reach it as the device's event pump hands them over (latchPress and
// latchRelease): `play` drives a timeline of taps at a given frame length.
// Header only, for test programs that link the engine: vw_testsupport itself
// does not.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "input.h"

namespace vwtest {

// A key or button held from downMs to upMs on the test's clock.
struct Tap {
    int slot;
    int downMs;
    int upMs;
};

// The taps of typing `text` from startMs on: each key down for tapMs, the
// next one going down gapMs after the last came up. An upper-case letter is
// typed with Left Shift (304) held 5 ms around it.
inline std::vector<Tap> typing(const std::string& text, int startMs, int tapMs, int gapMs) {
    std::vector<Tap> taps;
    int t = startMs;
    for (char c : text) {
        const unsigned char u = (unsigned char)c;
        if (std::isupper(u)) {
            taps.push_back(Tap{304, t, t + tapMs + 10});
            taps.push_back(Tap{std::tolower(u), t + 5, t + 5 + tapMs});
            t += tapMs + 10 + gapMs;
        } else {
            taps.push_back(Tap{u, t, t + tapMs});
            t += tapMs + gapMs;
        }
    }
    return taps;
}

class HeldKeysInput : public Qor::Input {
public:
    void fillCurrentState() override {
        for (auto& s : currentState) s = 0;
        for (int k : held) currentState[k] = 1;
    }
    // Starts a frame in which exactly `keys` are held.
    void frame(std::initializer_list<int> keys) {
        held = keys;
        endFrame();
    }
    // Frames every frameMs (the first at frameMs) until every tap is over and
    // a frame brought no press: before each one the downs and ups since the
    // frame before reach the latch in the order they happened, and the frame
    // holds what is down at its start. `step` runs in every frame (a screen's
    // update). Returns the number of frames.
    template <class F>
    int play(const std::vector<Tap>& taps, int frameMs, F&& step) {
        struct Event {
            int ms;
            bool down;
            int slot;
        };
        std::vector<Event> events;
        int end = 0;
        for (const Tap& t : taps) {
            events.push_back(Event{t.downMs, true, t.slot});
            events.push_back(Event{t.upMs, false, t.slot});
            end = std::max(end, t.upMs);
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.ms < b.ms; });
        size_t next = 0;
        int frames = 0;
        for (int now = frameMs;; now += frameMs) {
            for (; next < events.size() && events[next].ms <= now; ++next) {
                if (events[next].down) {
                    latchPress(events[next].slot);
                    held.insert(events[next].slot);
                } else {
                    latchRelease(events[next].slot);
                    held.erase(events[next].slot);
                }
            }
            endFrame();
            step();
            ++frames;
            if (now >= end && framePresses().empty()) return frames;
        }
    }
    std::set<int> held;
};

}  // namespace vwtest
