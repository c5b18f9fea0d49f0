#pragma once
// The rebindable keys: SDL 1.2 key numbers (also slots of Qor::Input) that every
// piece of input code uses instead of fixed numbers. Each holds its default from
// the start of the process; loadConfig replaces them with the "Keys" section of
// "config.ini". Main thread only.

// Every binding once, in the order loadConfig registers and loads them: its key
// in the "Keys" section, its global and its default. X is a macro of those three
// arguments; the shell defines the globals from this list, and test programs
// that do not link the shell define stand-ins from it.
#define VW_KEY_BINDINGS(X)                                \
    X("escape", KEY_ESCAPE, 27)                           \
    X("return", KEY_RETURN, 13)                           \
    X("backspace", KEY_BACKSPACE, 8)                      \
    X("delete", KEY_DELETE, 127)                          \
    X("rshift", KEY_RSHIFT, 303)                          \
    X("lshift", KEY_LSHIFT, 304)                          \
    X("left", KEY_LEFT, 276)                              \
    X("right", KEY_RIGHT, 275)                            \
    X("up", KEY_UP, 273)                                  \
    X("down", KEY_DOWN, 274)                              \
    X("opensquarebracket", KEY_OPEN_SQUARE_BRACKET, 91)   \
    X("closesquarebracket", KEY_CLOSE_SQUARE_BRACKET, 93) \
    X("f1", KEY_F1, 282)                                  \
    X("f8", KEY_F8, 289)                                  \
    X("space", KEY_SPACE, 32)                             \
    X("tab", KEY_TAB, 9)                                  \
    X("leftcontrol", KEY_LCTRL, 306)                      \
    X("rightcontrol", KEY_RCTRL, 305)                     \
    X("leftalt", KEY_LALT, 308)                           \
    X("minus", KEY_MINUS, 45)                             \
    X("equals", KEY_EQUALS, 61)

#define VW_DECLARE_KEY_BINDING(name, global, key) extern int global;
VW_KEY_BINDINGS(VW_DECLARE_KEY_BINDING)
#undef VW_DECLARE_KEY_BINDING

// One binding: its key in the "Keys" section, its global and its default.
struct KeyBinding {
    const char* name;
    int* global;
    int defaultKey;
};

#define VW_COUNT_KEY_BINDING(name, global, key) +1
constexpr int NUM_KEY_BINDINGS = 0 VW_KEY_BINDINGS(VW_COUNT_KEY_BINDING);
#undef VW_COUNT_KEY_BINDING
// In the order of VW_KEY_BINDINGS.
extern const KeyBinding keyBindings[NUM_KEY_BINDINGS];
