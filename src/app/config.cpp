#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appconfig.h"
#include "input.h"
#include "recordio.h"
#include "startuprecords.h"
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

const char* const CONFIG_FILE = "config.ini";

namespace {
// An unreadable config.ini that could not be kept aside: never written over.
bool configBlocked = false;
}  // namespace

void loadConfig() {
    configBlocked = false;
    struct stat st;
    if (!g_config.readFile(CONFIG_FILE) && stat(CONFIG_FILE, &st) == 0) {
        // The player's settings are in there: keep them before the exit's save.
        std::string aside;
        configBlocked = !records::keepDamagedAside(CONFIG_FILE, &aside);
        addUserFilesNotice(std::string(CONFIG_FILE) + " could not be read, so the settings are the defaults; " +
                           (configBlocked ? "it will not be saved this run." : "it is kept as " + aside + "."));
    }
    registerConfigDefaults();
    loadKeyBindings();
}

bool saveConfig() {
    if (configBlocked) {
        std::printf("not saving %s: its unreadable old copy could not be kept aside\n", CONFIG_FILE);
        return false;
    }
    return g_config.writeFile(CONFIG_FILE);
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
