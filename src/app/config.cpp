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

// Whether a number was read from begin and only spaces follow it to the end.
bool readWhole(const char* begin, const char* end) {
    if (end == begin) return false;
    while (*end == ' ') ++end;
    return *end == '\0';
}

// A key value or sound mode is a whole decimal number, spaces around it
// allowed. Anything else ("abc", "1e30", "0x20", "50x") would read as some
// unrelated number, so it counts as none at all.
bool wholeNumber(const std::string& text, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return errno != ERANGE && readWhole(text.c_str(), end);
}

// A volume is a decimal number written out whole, as above; "loud" or "0.5x"
// is none (a partial read would take "loud" for 0, silence).
bool wholeDecimal(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return readWhole(text.c_str(), end);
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
    const std::string text = settingText("Sound", key);
    double v = 0;
    const bool number = wholeDecimal(text, v) && !std::isnan(v);
    if (number && v >= 0 && v <= 1) return;
    if (!number)
        g_config.restoreDefault("Sound", key);
    else
        g_config.setFloat("Sound", key, v < 0 ? 0.0f : 1.0f);
    printAndLog("Setting %s=%s in config.ini is not a volume from 0 to 1; using %s", key, text.c_str(),
                settingText("Sound", key).c_str());
}

// Nothing reads the sound mode, but a negative one, or one that is no whole
// number, is no mode at all.
void checkSoundMode() {
    const std::string text = settingText("Sound", "mode");
    long mode = -1;
    if (wholeNumber(text, mode) && mode >= 0) return;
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
    // A file larger than any the program writes is not read at all (said so
    // on standard output and in the log), but moved aside.
    const bool tooLarge = records::largerThanItsFormat(CONFIG_FILE, CONFIG_MAX_FILE_SIZE);
    if ((tooLarge || !g_config.readFile(CONFIG_FILE, CONFIG_MAX_FILE_SIZE)) && stat(CONFIG_FILE, &st) == 0) {
        // The player's settings are in there: keep them before the exit's save.
        std::string aside;
        configBlocked = !records::keepDamagedAside(CONFIG_FILE, &aside, CONFIG_MAX_FILE_SIZE);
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
