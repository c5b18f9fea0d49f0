#pragma once
// Set-up of the menu tests: the shared front-end fixture with every font at
// scale 1, a clean g_config with the shell's defaults of the settings the menus
// show, and the effects volume at full.
#include <gtest/gtest.h>

#include <initializer_list>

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
        g_config = Qor::INIParse();
        g_config.defaultFloat("Sound", "sfxvolume", 1.0f);
        g_config.defaultFloat("Sound", "musicvolume", 0.6f);
        g_config.defaultInt("Video", "width", 1024);
        g_config.defaultInt("Video", "height", 768);
        g_config.defaultInt("Video", "fullscreen", 1);
        g_config.defaultInt("Video", "vsync", 1);
        g_config.defaultFloat("Video", "anisotropicfiltering", 0.0f);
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
