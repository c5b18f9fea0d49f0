#include <sys/stat.h>

#include <cerrno>
#include <cmath>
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

// The text of a setting as it stands: the file's, else the default.
const std::string& settingText(const char* section, const char* key) {
    const Qor::INIParse::EntryInfo& e = g_config.entry(section, key);
    return e.value.empty() ? e.defaultValue : e.value;
}

}  // namespace

int bindingFromConfig(const KeyBinding& binding) {
    const std::string& text = settingText("Keys", binding.name);
    long key = -1;
    if (!wholeNumber(text, key) || key < 0 || key >= Qor::Input::NUM_SLOTS) {
        printAndLog("Key binding %s=%s in config.ini is not a key; using %d", binding.name, text.c_str(),
                    binding.defaultKey);
        return binding.defaultKey;
    }
    return (int)key;
}

namespace {

// A volume is a fraction from 0 to 1; a hand-edited value past either end is
// clamped, and one that is no number at all takes the default.
void checkVolume(const char* key) {
    const float v = g_config.getFloat("Sound", key);
    if (v >= 0.0f && v <= 1.0f) return;
    const std::string text = settingText("Sound", key);
    if (std::isnan(v))
        g_config.restoreDefault("Sound", key);
    else
        g_config.setFloat("Sound", key, v < 0.0f ? 0.0f : 1.0f);
    printAndLog("Setting %s=%s in config.ini is not a volume from 0 to 1; using %s", key, text.c_str(),
                settingText("Sound", key).c_str());
}

// Nothing reads the sound mode, but a negative one is no mode at all.
void checkSoundMode() {
    if (g_config.getInt("Sound", "mode") >= 0) return;
    const std::string text = settingText("Sound", "mode");
    g_config.restoreDefault("Sound", "mode");
    printAndLog("Setting mode=%s in config.ini is not a sound mode; using %s", text.c_str(),
                settingText("Sound", "mode").c_str());
}

}  // namespace

void checkSoundSettings() {
    checkSoundMode();
    checkVolume("musicvolume");
    checkVolume("sfxvolume");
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
    checkSoundSettings();
    loadKeyBindings();
}

bool saveConfig() {
    if (configBlocked) {
        records::reportBlockedSave(CONFIG_FILE);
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
