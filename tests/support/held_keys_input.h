#pragma once
// Engine input whose held keys come from the test, never from SDL: each frame
// holds exactly the keys in `held`, and the edges against the previous frame
// are the presses and releases. Header only, for test programs that link the
// engine: vw_testsupport itself does not.
#include <initializer_list>
#include <set>

#include "input.h"

namespace vwtest {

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
    std::set<int> held;
};

}  // namespace vwtest
