#pragma once
// Set-up of the level-end, continue, credits and browser tests: the shared
// front-end fixture with the game's scales of the basic fonts and the folder
// "lev/Named Replays" made.
#include <gtest/gtest.h>

#include <string>

#include "frontend_fixture.h"
#include "input.h"
#include "utils.h"

namespace fronta {

constexpr int ESC = 27, RET = 13, UP = 273, DOWN = 274, LSHIFT = 304, BACKSPACE = 8, DEL = 127, F1 = 282,
              MOUSE_LEFT_SLOT = Qor::Input::MOUSE_LEFT;

using fronttest::recordSound;
using fronttest::sounds;
using vwtest::fixtureFont;

class FrontTest : public fronttest::FrontendTest {
protected:
    FrontTest() {
        basicFontScale_ = 0.45f;
        smallFontScale_ = 0.3375f;
    }
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
    }

    static void touch(const std::string& path) { ASSERT_TRUE(writeFile(path, "x")); }
};

}  // namespace fronta
