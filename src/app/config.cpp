#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appconfig.h"
#include "input.h"
#include "utils.h"

#define VW_DEFINE_KEY_BINDING(name, global, key) int global = key;
VW_KEY_BINDINGS(VW_DEFINE_KEY_BINDING)
#undef VW_DEFINE_KEY_BINDING

#define VW_KEY_BINDING_ENTRY(name, global, key) {name, &global, key},
const KeyBinding keyBindings[NUM_KEY_BINDINGS] = {VW_KEY_BINDINGS(VW_KEY_BINDING_ENTRY)};
#undef VW_KEY_BINDING_ENTRY

namespace {

// A key value is a whole decimal number, spaces around it allowed. Anything else
// ("abc", "1e30", "0x20", "50x") would read as some unrelated key, so it counts
// as no key at all.
bool wholeNumber(const std::string& text, long& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

}  // namespace

int bindingFromConfig(const KeyBinding& binding) {
    const Qor::INIParse::EntryInfo& e = g_config.entry("Keys", binding.name);
    const std::string& text = e.value.empty() ? e.defaultValue : e.value;
    long key = -1;
    if (!wholeNumber(text, key) || key < 0 || key >= Qor::Input::NUM_SLOTS) {
        printAndLog("Key binding %s=%s in config.ini is not a key; using %d", binding.name, text.c_str(),
                    binding.defaultKey);
        return binding.defaultKey;
    }
    return (int)key;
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
