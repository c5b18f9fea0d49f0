#include <cstdio>

#include "appconfig.h"
#include "input.h"

#define VW_DEFINE_KEY_BINDING(name, global, key) int global = key;
VW_KEY_BINDINGS(VW_DEFINE_KEY_BINDING)
#undef VW_DEFINE_KEY_BINDING

#define VW_KEY_BINDING_ENTRY(name, global, key) {name, &global, key},
const KeyBinding keyBindings[NUM_KEY_BINDINGS] = {VW_KEY_BINDINGS(VW_KEY_BINDING_ENTRY)};
#undef VW_KEY_BINDING_ENTRY

int bindingFromConfig(const KeyBinding& binding) {
    int key = g_config.getInt("Keys", binding.name);
    if (key < 0 || key >= Qor::Input::NUM_SLOTS) {
        std::printf("Key binding %s=%d is not a key; using %d\n", binding.name, key, binding.defaultKey);
        return binding.defaultKey;
    }
    return key;
}

void loadConfig() {
    g_config.readFile("config.ini");
    registerConfigDefaults();
    loadKeyBindings();
}

void registerConfigDefaults() {
    g_config.defaultInt("Sound", "mode", 1);
    g_config.defaultFloat("Sound", "musicvolume", 0.6f);
    g_config.defaultFloat("Sound", "sfxvolume", 1.0f);
    g_config.defaultInt("Sound", "frequency", 44100);

    g_config.defaultFloat("Video", "anisotropicfiltering", 0.0f);
    g_config.defaultInt("Video", "fullscreen", 1);
    g_config.defaultInt("Video", "height", 768);
    g_config.defaultInt("Video", "width", 1024);
    g_config.defaultInt("Video", "vsync", 1);

    for (const KeyBinding& b : keyBindings) g_config.defaultInt("Keys", b.name, b.defaultKey);
}

void loadKeyBindings() {
    for (const KeyBinding& b : keyBindings) *b.global = bindingFromConfig(b);
}
