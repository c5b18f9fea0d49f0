#pragma once
// Shared set-up of the menu tests: a device without a window whose keys come
// from the test and whose file system has a fresh user folder mounted (also
// the working directory), the global resource list with fonts of known
// metrics (every printable glyph advances 10 units, space 5, line height 20,
// times the font's scale), the sound off, a clean g_config with the shell's
// defaults, and every menu sound recorded.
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
#include "globalconfig.h"
#include "input.h"
#include "multisound.h"
#include "resourcelist.h"
#include "shipmenu.h"
#include "smartptr.h"
#include "soundswitch.h"
#include "temp_dir_test.h"
#include "utils.h"

// The shell's key bindings with their defaults; weak so the tests link alone.
__attribute__((weak)) int KEY_ESCAPE = 27;
__attribute__((weak)) int KEY_RETURN = 13;
__attribute__((weak)) int KEY_BACKSPACE = 8;
__attribute__((weak)) int KEY_DELETE = 127;
__attribute__((weak)) int KEY_RSHIFT = 303;
__attribute__((weak)) int KEY_LSHIFT = 304;
__attribute__((weak)) int KEY_LEFT = 276;
__attribute__((weak)) int KEY_RIGHT = 275;
__attribute__((weak)) int KEY_UP = 273;
__attribute__((weak)) int KEY_DOWN = 274;
__attribute__((weak)) int KEY_SPACE = 32;
__attribute__((weak)) int KEY_TAB = 9;

namespace frontb {

constexpr int ESC = 27, RET = 13, BKSP = 8, DEL = 127, RSHIFT = 303, LSHIFT = 304, LEFT = 276, RIGHT = 275,
              UP = 273, DOWN = 274, SPACE = 32, TAB = 9;

inline std::string fontDescriptor() {
    std::ostringstream d;
    d << "info face=\"fixture\" size=16\n"
      << "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\n"
      << "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5\n";
    for (int c = 33; c <= 126; ++c)
        d << "char id=" << c << " x=0 y=0 width=8 height=16 xoffset=1 yoffset=2 xadvance=10\n";
    return d.str();
}

inline Qor::SmartPtr<Qor::BitmapFont> fixtureFont(float scale) {
    Qor::SmartPtr<Qor::BitmapFont> font(Qor::smartNew<Qor::BitmapFont>(scale));
    std::istringstream in(fontDescriptor());
    font->parseFont(in, font->charset);
    font->renderer = Qor::globalDevice() ? Qor::globalDevice()->renderer : nullptr;
    return font;
}

// Keys held in a frame come from `held`, never from SDL.
class KeyInput : public Qor::Input {
public:
    void fillCurrentState() override {
        for (auto& s : currentState) s = 0;
        for (int k : held) currentState[k] = 1;
    }
    std::set<int> held;
};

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

class MenuTest : public vwtest::TempDirTest {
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
        r->basicFont = fixtureFont(1);
        r->smallBasicFont = fixtureFont(1);
        r->aircutFont = fixtureFont(1);
        r->allcapsFont = fixtureFont(1);
        r->allcapsSmallFont = fixtureFont(1);
        r->namedReplaysRoot = "lev/Named Replays";
        r->unnamedReplaysRoot = "unnamedreplays";
        g_config = Qor::INIParse();
        g_config.defaultFloat("Sound", "sfxvolume", 1.0f);
        g_config.defaultFloat("Sound", "musicvolume", 0.6f);
        g_config.defaultInt("Video", "width", 1024);
        g_config.defaultInt("Video", "height", 768);
        g_config.defaultInt("Video", "fullscreen", 1);
        g_config.defaultInt("Video", "vsync", 1);
        g_config.defaultFloat("Video", "anisotropicfiltering", 0.0f);
        sounds().clear();
        savedSound = frontendMenuSound;
        frontendMenuSound = recordSound;
        savedListSound = ShipMenu::playSound;
        ShipMenu::playSound = recordSound;
        MultiSound::setVolumeScalar(1);
    }
    void TearDown() override {
        frontendMenuSound = savedSound;
        ShipMenu::playSound = savedListSound;
        freeGlobalResources();
        Qor::g_device = savedDevice;
        delete device;
        disableAllSounds = oldDisable;
        g_config = Qor::INIParse();
        setWorkingDirectory(oldDir);
        TempDirTest::TearDown();
    }

    // Starts a frame in which exactly `held` are down; keys that were up in the
    // previous frame count as pressed.
    void frame(std::initializer_list<int> held) {
        keys->held = held;
        keys->endFrame();
    }
    // A frame with `pressed` going down, then a frame with nothing down, so a
    // later press of the same key is a new one.
    template <class F>
    auto tap(std::initializer_list<int> pressed, F&& step) {
        frame(pressed);
        auto result = step();
        frame({});
        return result;
    }

    // Writes a file under the user folder, creating its folders.
    void put(const std::string& name, const std::string& bytes = "x") {
        ASSERT_TRUE(createDirectories(removeFilename(path(name))));
        ASSERT_TRUE(writeFile(path(name), bytes));
    }

    Qor::Device* device = nullptr;
    KeyInput* keys = nullptr;
    std::string oldDir;
    bool oldDisable = false;
    Qor::Device* savedDevice = nullptr;
    void (*savedSound)(int, float) = nullptr;
    void (*savedListSound)(int, float) = nullptr;
};

}  // namespace frontb
