#pragma once
// Shared set-up of the front-end tests: a device without a window whose keys
// the test holds and whose file system has a fresh user folder mounted (also
// the working directory), the global resource list with the fixture font as
// every font, the sound off, and every menu sound recorded.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "default_key_bindings.h"
#include "device.h"
#include "fixture_font.h"
#include "frontendsound.h"
#include "headless_device_test.h"
#include "held_keys_input.h"
#include "resourcelist.h"
#include "shipmenu.h"
#include "soundswitch.h"
#include "utils.h"

namespace fronttest {

// Every menu sound, from the screens and from their lists.
inline std::vector<std::pair<int, float>>& sounds() {
    static std::vector<std::pair<int, float>> s;
    return s;
}
inline void recordSound(int id, float volume) { sounds().emplace_back(id, volume); }
inline int soundCount(int id) {
    int n = 0;
    for (auto& s : sounds()) n += s.first == id;
    return n;
}

class FrontendTest : public vwtest::HeadlessDeviceTest {
protected:
    // Scales of the basic and the small basic font (the others are at 1); a
    // fixture sets them in its constructor.
    float basicFontScale_ = 1;
    float smallFontScale_ = 1;

    vwtest::HeldKeysInput* keys = nullptr;  // owned by the device

    void SetUp() override {
        savedSound = frontendMenuSound;
        savedListSound = ShipMenu::playSound;
        oldDisable = disableAllSounds;
        HeadlessDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        disableAllSounds = true;
        keys = new vwtest::HeldKeysInput;
        device->input = keys;
        createGlobalResources();
        ResourceList* r = globalResources();
        r->basicFont = vwtest::fixtureFont(basicFontScale_);
        r->smallBasicFont = vwtest::fixtureFont(smallFontScale_);
        r->aircutFont = vwtest::fixtureFont(1);
        r->allcapsFont = vwtest::fixtureFont(1);
        r->allcapsSmallFont = vwtest::fixtureFont(1);
        r->namedReplaysRoot = "lev/Named Replays";
        r->unnamedReplaysRoot = "unnamedreplays";
        sounds().clear();
        frontendMenuSound = recordSound;
        ShipMenu::playSound = recordSound;
    }
    void TearDown() override {
        frontendMenuSound = savedSound;
        ShipMenu::playSound = savedListSound;
        if (globalResources()) freeGlobalResources();
        disableAllSounds = oldDisable;
        HeadlessDeviceTest::TearDown();
    }

    // Starts a frame in which exactly `held` are down; keys that were up in the
    // previous frame count as pressed.
    void keysDown(std::initializer_list<int> held) { keys->frame(held); }
    // A frame with `pressed` going down, run through `step`, then a frame with
    // nothing down, so a later press of the same key is a new one.
    template <class F>
    auto tap(std::initializer_list<int> pressed, F&& step) {
        keysDown(pressed);
        auto result = step();
        keysDown({});
        return result;
    }

    // Writes a file under the user folder, creating its folders.
    void put(const std::string& name, const std::string& bytes = "x") {
        ASSERT_TRUE(createDirectories(removeFilename(path(name))));
        ASSERT_TRUE(writeFile(path(name), bytes));
    }

private:
    bool oldDisable = false;
    void (*savedSound)(int, float) = nullptr;
    void (*savedListSound)(int, float) = nullptr;
};

}  // namespace fronttest
