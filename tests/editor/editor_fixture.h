#pragma once
// Shared set-up of the editor tests: the poller reads a scripted keyboard,
// mouse, clock and a 1024 x 768 viewport; a device without a window (virtual
// screen 1023 x 767) whose engine input carries the wheel; the global
// resource list with a font of known metrics (every printable glyph advances
// 10 units, space 5, line height 20).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "default_key_bindings.h"
#include "device.h"
#include "fixture_font.h"
#include "globalconfig.h"
#include "held_keys_input.h"
#include "input.h"
#include "resourcelist.h"
#include "sdlwrap.h"

namespace edtest {

constexpr int LSHIFT = 304, LCTRL = 306, LALT = 308, TAB = 9, LEFT = 276, RIGHT = 275, BKSP = 8, DEL = 127;

// The scripted world the poller sees.
struct Script {
    uint8_t keys[323] = {};
    int mouseX = 0, mouseY = 0;  // window pixels, origin top left
    uint8_t buttons = 0;         // bit b-1 = button b
    uint32_t now = 1000;
    int viewW = 1024, viewH = 768;
    std::vector<std::pair<int, int>> warps;
};

inline Script& script() {
    static Script s;
    return s;
}

inline const SdlwrapBackend* scriptedBackend() {
    static const SdlwrapBackend b = {[](int* x, int* y) -> uint8_t {
                                         if (x) *x = script().mouseX;
                                         if (y) *y = script().mouseY;
                                         return script().buttons;
                                     },
                                     []() -> uint32_t { return script().now; },
                                     [](int* w, int* h) {
                                         *w = script().viewW;
                                         *h = script().viewH;
                                     },
                                     [](uint16_t x, uint16_t y) {
                                         script().warps.emplace_back(x, y);
                                         script().mouseX = x;
                                         script().mouseY = y;
                                     }};
    return &b;
}

using vwtest::fixtureFont;

// Engine input that polls the scripted keys and buttons; the wheel slots are
// the test's to write.
class ScriptInput : public Qor::Input {
public:
    void fillCurrentState() override {
        for (int k = 0; k < NUM_KEYS; ++k) currentState[k] = script().keys[k];
        for (int b = 0; b < 3; ++b) currentState[MOUSE_LEFT + b] = (script().buttons >> b) & 1;
    }
};

// The engine's frame and then the editor's poll, as the program runs them.
inline void engineFrameAndPoll() {
    if (Qor::Device* d = Qor::globalDevice()) d->input->endFrame();
    poll_sdl();
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        script() = Script();
        sdlwrap_reset();
        sdlwrap_set_backend(scriptedBackend());
        input = new ScriptInput;
        device.input = input;
        saved = Qor::g_device;
        Qor::g_device = &device;
        createGlobalResources();
        globalResources()->smallBasicFont = fixtureFont();
        globalResources()->basicFont = fixtureFont();
        g_config = Qor::INIParse();
        g_config.defaultInt("Video", "fullscreen", 1);
    }
    void TearDown() override {
        freeGlobalResources();
        Qor::g_device = saved;
        sdlwrap_set_backend(nullptr);
        sdlwrap_reset();
    }

    // Starts an engine and editor frame: these keys and buttons held, the
    // clock moved on by ms.
    void frame(std::initializer_list<int> keys, uint8_t buttons = 0, uint32_t ms = 16) {
        std::memset(script().keys, 0, sizeof script().keys);
        for (int k : keys) script().keys[k] = 1;
        script().buttons = buttons;
        script().now += ms;
        engineFrameAndPoll();
    }
    // Frames every frameMs while `taps` go down and up in between (mouse
    // buttons as their engine slots): the engine input latches them as the
    // device's event pump would and holds what is down at each frame, then
    // `step` runs (an editor frame, or a poll and a widget's update). The
    // engine input is one that plays taps from here on.
    template <class F>
    void playTaps(const std::vector<vwtest::Tap>& taps, int frameMs, F&& step) {
        auto* played = new vwtest::HeldKeysInput;
        delete device.input;
        device.input = played;
        input = nullptr;
        played->play(taps, frameMs, [&] {
            script().now += frameMs;
            step();
        });
    }
    // Puts the pointer on the pixel that maps to virtual point (vx, vy).
    void pointAt(float vx, float vy) {
        script().mouseX = (int)std::ceil(vx * 1024.0 / 1023.0);
        script().mouseY = 768 - (int)std::ceil(vy * 768.0 / 767.0);
    }

    Qor::Device device;
    ScriptInput* input = nullptr;  // owned by the device; none once playTaps ran
    Qor::Device* saved = nullptr;
};

}  // namespace edtest
