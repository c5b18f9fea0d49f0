#pragma once
// Shared set-up of the level-end, continue, credits and browser tests: a device
// without a window whose keys the test sets, a fresh user data folder as the
// working directory (mounted in the device's file system, with
// "lev/Named Replays"), the global resource list with a font of known metrics
// as every font, and the menu sounds recorded.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bitmapfont.h"
#include "device.h"
#include "fileninja.h"
#include "frontendsound.h"
#include "input.h"
#include "resourcelist.h"
#include "shipmenu.h"
#include "smartptr.h"
#include "soundswitch.h"
#include "temp_dir_test.h"
#include "utils.h"

// The bindings belong to the shell; weak stand-ins with the default keys let
// the tests link without it.
__attribute__((weak)) int KEY_ESCAPE = 27;
__attribute__((weak)) int KEY_RETURN = 13;
__attribute__((weak)) int KEY_BACKSPACE = 8;
__attribute__((weak)) int KEY_DELETE = 127;
__attribute__((weak)) int KEY_RSHIFT = 303;
__attribute__((weak)) int KEY_LSHIFT = 304;
__attribute__((weak)) int KEY_UP = 273;
__attribute__((weak)) int KEY_DOWN = 274;
__attribute__((weak)) int KEY_LEFT = 276;
__attribute__((weak)) int KEY_RIGHT = 275;
__attribute__((weak)) int KEY_SPACE = 32;
__attribute__((weak)) int KEY_TAB = 9;
__attribute__((weak)) int KEY_F1 = 282;
__attribute__((weak)) int KEY_F8 = 289;
__attribute__((weak)) int KEY_OPEN_SQUARE_BRACKET = 91;
__attribute__((weak)) int KEY_CLOSE_SQUARE_BRACKET = 93;
__attribute__((weak)) int KEY_LCTRL = 306;
__attribute__((weak)) int KEY_RCTRL = 305;
__attribute__((weak)) int KEY_LALT = 308;
__attribute__((weak)) int KEY_MINUS = 45;
__attribute__((weak)) int KEY_EQUALS = 61;

namespace fronta {

constexpr int ESC = 27, RET = 13, UP = 273, DOWN = 274, LSHIFT = 304, BACKSPACE = 8, DEL = 127, F1 = 282,
              MOUSE_LEFT_SLOT = Qor::Input::MOUSE_LEFT;

// Every printable glyph advances 10 units (space 5), line height 20, times the
// font's scale.
inline Qor::SmartPtr<Qor::BitmapFont> fixtureFont(float scale) {
    std::ostringstream d;
    d << "info face=\"fixture\" size=16\n"
      << "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\n"
      << "page id=0 file=\"fixture_00.png\"\n"
      << "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5\n";
    for (int c = 33; c <= 126; ++c)
        d << "char id=" << c << " x=0 y=0 width=8 height=16 xoffset=1 yoffset=2 xadvance=10\n";
    Qor::SmartPtr<Qor::BitmapFont> font(Qor::smartNew<Qor::BitmapFont>(scale));
    std::istringstream in(d.str());
    font->parseFont(in, font->charset);
    font->renderer = Qor::globalDevice() ? Qor::globalDevice()->renderer : nullptr;
    return font;
}

// Keys held in this frame come from the test, never from SDL.
class KeyInput : public Qor::Input {
public:
    void fillCurrentState() override {
        for (auto& s : currentState) s = 0;
        for (int k : held) currentState[k] = 1;
    }
    std::set<int> held;
};

inline std::vector<std::pair<int, float>>& menuSounds() {
    static std::vector<std::pair<int, float>> sounds;
    return sounds;
}
inline void recordSound(int id, float volume) { menuSounds().emplace_back(id, volume); }

class FrontTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        oldDir = getWorkingDirectory();
        ASSERT_TRUE(setWorkingDirectory(tempDir()));
        oldDisable = disableAllSounds;
        disableAllSounds = true;
        device = new Qor::Device;
        keys = new KeyInput;
        device->input = keys;
        device->fileNinja = new Qor::FileNinja;
        ASSERT_EQ(device->fileNinja->addSearchPath(tempDir() + "/", "_directory"), 0);
        savedDevice = Qor::g_device;
        Qor::g_device = device;
        createGlobalResources();
        ResourceList* r = globalResources();
        r->namedReplaysRoot = "lev/Named Replays";
        r->unnamedReplaysRoot = "unnamedreplays";
        r->basicFont = fixtureFont(0.45f);
        r->smallBasicFont = fixtureFont(0.3375f);
        r->allcapsFont = fixtureFont(1);
        r->allcapsSmallFont = fixtureFont(1);
        r->aircutFont = fixtureFont(1);
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        menuSounds().clear();
        savedMenuSound = frontendMenuSound;
        frontendMenuSound = recordSound;
        savedShipSound = ShipMenu::playSound;
        ShipMenu::playSound = recordSound;
    }
    void TearDown() override {
        frontendMenuSound = savedMenuSound;
        ShipMenu::playSound = savedShipSound;
        freeGlobalResources();
        Qor::g_device = savedDevice;
        delete device;
        disableAllSounds = oldDisable;
        setWorkingDirectory(oldDir);
        TempDirTest::TearDown();
    }

    // Starts a frame in which exactly `held` keys are down (edges against the
    // previous frame).
    void keysDown(std::initializer_list<int> held) {
        keys->held = held;
        keys->endFrame();
    }
    // A frame with `pressed` going down, run through f, then a frame with
    // nothing held so the next press is a fresh edge.
    template <class F>
    auto tap(std::initializer_list<int> pressed, F f) {
        keysDown(pressed);
        auto result = f();
        keysDown({});
        return result;
    }

    static void touch(const std::string& path) { ASSERT_TRUE(writeFile(path, "x")); }

    Qor::Device* device = nullptr;
    KeyInput* keys = nullptr;
    std::string oldDir;
    bool oldDisable = false;
    Qor::Device* savedDevice = nullptr;
    void (*savedMenuSound)(int, float) = nullptr;
    void (*savedShipSound)(int, float) = nullptr;
};

}  // namespace fronta
