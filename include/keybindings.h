#pragma once
// The rebindable keys: SDL 1.2 key numbers (also slots of Qor::Input) that every
// piece of input code uses instead of fixed numbers. Each holds its default from
// the start of the process; loadConfig replaces them with the "Keys" section of
// "config.ini". Main thread only.

extern int KEY_ESCAPE;
extern int KEY_RETURN;
extern int KEY_BACKSPACE;
extern int KEY_DELETE;
extern int KEY_RSHIFT;
extern int KEY_LSHIFT;
extern int KEY_LEFT;
extern int KEY_RIGHT;
extern int KEY_UP;
extern int KEY_DOWN;
extern int KEY_OPEN_SQUARE_BRACKET;
extern int KEY_CLOSE_SQUARE_BRACKET;
extern int KEY_F1;
extern int KEY_F8;
extern int KEY_SPACE;
extern int KEY_TAB;
extern int KEY_LCTRL;
extern int KEY_RCTRL;
extern int KEY_LALT;
extern int KEY_MINUS;
extern int KEY_EQUALS;

// One binding: its key in the "Keys" section, its global and its default.
struct KeyBinding {
    const char* name;
    int* global;
    int defaultKey;
};

constexpr int NUM_KEY_BINDINGS = 21;
// In the order loadConfig registers and loads them.
extern const KeyBinding keyBindings[NUM_KEY_BINDINGS];
