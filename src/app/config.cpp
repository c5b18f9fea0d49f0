#include <cstdio>

#include "appconfig.h"
#include "input.h"

int KEY_ESCAPE = 27;
int KEY_RETURN = 13;
int KEY_BACKSPACE = 8;
int KEY_DELETE = 127;
int KEY_RSHIFT = 303;
int KEY_LSHIFT = 304;
int KEY_LEFT = 276;
int KEY_RIGHT = 275;
int KEY_UP = 273;
int KEY_DOWN = 274;
int KEY_OPEN_SQUARE_BRACKET = 91;
int KEY_CLOSE_SQUARE_BRACKET = 93;
int KEY_F1 = 282;
int KEY_F8 = 289;
int KEY_SPACE = 32;
int KEY_TAB = 9;
int KEY_LCTRL = 306;
int KEY_RCTRL = 305;
int KEY_LALT = 308;
int KEY_MINUS = 45;
int KEY_EQUALS = 61;

const KeyBinding keyBindings[NUM_KEY_BINDINGS] = {
    {"escape", &KEY_ESCAPE, 27},
    {"return", &KEY_RETURN, 13},
    {"backspace", &KEY_BACKSPACE, 8},
    {"delete", &KEY_DELETE, 127},
    {"rshift", &KEY_RSHIFT, 303},
    {"lshift", &KEY_LSHIFT, 304},
    {"left", &KEY_LEFT, 276},
    {"right", &KEY_RIGHT, 275},
    {"up", &KEY_UP, 273},
    {"down", &KEY_DOWN, 274},
    {"opensquarebracket", &KEY_OPEN_SQUARE_BRACKET, 91},
    {"closesquarebracket", &KEY_CLOSE_SQUARE_BRACKET, 93},
    {"f1", &KEY_F1, 282},
    {"f8", &KEY_F8, 289},
    {"space", &KEY_SPACE, 32},
    {"tab", &KEY_TAB, 9},
    {"leftcontrol", &KEY_LCTRL, 306},
    {"rightcontrol", &KEY_RCTRL, 305},
    {"leftalt", &KEY_LALT, 308},
    {"minus", &KEY_MINUS, 45},
    {"equals", &KEY_EQUALS, 61},
};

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
