#pragma once
// Shared set-up of the widget tests: a font with known metrics written in the
// test (every printable glyph 8 x 16 in a 10-unit advance, space 5, line
// height 20, all times the font's scale), a global resource list holding it as
// the small and the basic font, and key input fed from the test.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <sstream>
#include <string>

#include "bitmapfont.h"
#include "default_key_bindings.h"
#include "device.h"
#include "input.h"
#include "resourcelist.h"
#include "smartptr.h"

namespace widgettest {

const float ADVANCE = 10;  // every printable glyph but the space, at scale 1
const float SPACE = 5;
const float LINE = 20;

inline std::string fontDescriptor() {
    std::ostringstream d;
    d << "info face=\"fixture\" size=16\n"
      << "common lineHeight=20 base=16 scaleW=256 scaleH=256 pages=1\n"
      << "page id=0 file=\"fixture_00.png\"\n"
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

// Keys held in this frame come from `held`, never from SDL.
class KeyInput : public Qor::Input {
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

// The global resource list with the fixture font as its small font (scale 1)
// and its basic font (scale `basicScale`); freed again at the end.
class ResourcesScope {
public:
    explicit ResourcesScope(float basicScale = 2) {
        createGlobalResources();
        globalResources()->smallBasicFont = fixtureFont(1);
        globalResources()->basicFont = fixtureFont(basicScale);
    }
    ~ResourcesScope() { freeGlobalResources(); }
    ResourcesScope(const ResourcesScope&) = delete;
    ResourcesScope& operator=(const ResourcesScope&) = delete;
};

// A device without a window: scripted keys, no renderer, the virtual screen of a
// 4:3 window. It is the global device while it lives.
class HeadlessDevice {
public:
    HeadlessDevice() : keys(new KeyInput) {
        device.input = keys;
        saved = Qor::g_device;
        Qor::g_device = &device;
    }
    ~HeadlessDevice() { Qor::g_device = saved; }
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    Qor::Device device;
    KeyInput* keys;  // owned by the device

private:
    Qor::Device* saved;
};

}  // namespace widgettest
