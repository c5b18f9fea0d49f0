#pragma once
// Shared set-up of the widget tests: the fixture font of known metrics (every
// printable glyph 8 x 16 in a 10-unit advance, space 5, line height 20, all
// times the font's scale) as the global resource list's small and basic font,
// and key input fed from the test.
#include <gtest/gtest.h>

#include "default_key_bindings.h"
#include "device.h"
#include "fixture_font.h"
#include "held_keys_input.h"
#include "resourcelist.h"

namespace widgettest {

const float ADVANCE = 10;  // every printable glyph but the space, at scale 1
const float SPACE = 5;
const float LINE = 20;

// The global resource list with the fixture font as its small font (scale 1)
// and its basic font (scale `basicScale`); freed again at the end.
class ResourcesScope {
public:
    explicit ResourcesScope(float basicScale = 2) {
        createGlobalResources();
        globalResources()->smallBasicFont = vwtest::fixtureFont(1);
        globalResources()->basicFont = vwtest::fixtureFont(basicScale);
    }
    ~ResourcesScope() { freeGlobalResources(); }
    ResourcesScope(const ResourcesScope&) = delete;
    ResourcesScope& operator=(const ResourcesScope&) = delete;
};

// A device without a window: scripted keys, no renderer, the virtual screen of a
// 4:3 window. It is the global device while it lives.
class HeadlessDevice {
public:
    HeadlessDevice() : keys(new vwtest::HeldKeysInput) {
        device.input = keys;
        saved = Qor::g_device;
        Qor::g_device = &device;
    }
    ~HeadlessDevice() { Qor::g_device = saved; }
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    Qor::Device device;
    vwtest::HeldKeysInput* keys;  // owned by the device

private:
    Qor::Device* saved;
};

}  // namespace widgettest
