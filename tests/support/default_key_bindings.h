#pragma once
// The key bindings are defined by the application shell. Test programs that do
// not link it get these weak stand-ins, holding the shell's defaults (SDL 1.2 key
// numbers); where the shell is linked, its definitions win.
#include "keybindings.h"

__attribute__((weak)) int KEY_ESCAPE = 27;
__attribute__((weak)) int KEY_RETURN = 13;
__attribute__((weak)) int KEY_BACKSPACE = 8;
__attribute__((weak)) int KEY_DELETE = 127;
__attribute__((weak)) int KEY_RSHIFT = 303;
__attribute__((weak)) int KEY_LSHIFT = 304;
__attribute__((weak)) int KEY_LEFT = 276;
__attribute__((weak)) int KEY_RIGHT = 275;
__attribute__((weak)) int KEY_UP = 273;
__attribute__((weak)) int KEY_DOWN = 274;
__attribute__((weak)) int KEY_OPEN_SQUARE_BRACKET = 91;
__attribute__((weak)) int KEY_CLOSE_SQUARE_BRACKET = 93;
__attribute__((weak)) int KEY_F1 = 282;
__attribute__((weak)) int KEY_F8 = 289;
__attribute__((weak)) int KEY_SPACE = 32;
__attribute__((weak)) int KEY_TAB = 9;
__attribute__((weak)) int KEY_LCTRL = 306;
__attribute__((weak)) int KEY_RCTRL = 305;
__attribute__((weak)) int KEY_LALT = 308;
__attribute__((weak)) int KEY_MINUS = 45;
__attribute__((weak)) int KEY_EQUALS = 61;
