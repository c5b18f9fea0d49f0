#pragma once
// Set-up of the menu tests: the shared front-end fixture with every font at
// scale 1, a clean g_config with the shell's defaults of the settings the menus
// show, and the effects volume at full.
#include <gtest/gtest.h>

#include <initializer_list>

#include "appconfig.h"
#include "frontend_fixture.h"
#include "globalconfig.h"
#include "multisound.h"

namespace frontb {

constexpr int ESC = 27, RET = 13, BKSP = 8, DEL = 127, RSHIFT = 303, LSHIFT = 304, LEFT = 276, RIGHT = 275,
              UP = 273, DOWN = 274, SPACE = 32, TAB = 9;

using fronttest::recordSound;
using fronttest::soundCount;
using fronttest::sounds;
using vwtest::fixtureFont;

class MenuTest : public fronttest::FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        // The program's own defaults, so the menus see what a fresh install sees.
        g_config = Qor::INIParse();
        registerConfigDefaults();
        MultiSound::setVolumeScalar(1);
    }
    void TearDown() override {
        g_config = Qor::INIParse();
        FrontendTest::TearDown();
    }

    // Starts a frame in which exactly `held` are down.
    void frame(std::initializer_list<int> held) { keysDown(held); }
};

}  // namespace frontb
