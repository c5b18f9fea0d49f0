#pragma once
// The key bindings are defined by the application shell. Test programs that do
// not link it get these weak stand-ins, holding the shell's defaults from the
// one list in keybindings.h; where the shell is linked, its definitions win.
#include "keybindings.h"

#define VW_WEAK_KEY_BINDING(name, global, key) __attribute__((weak)) int global = key;
VW_KEY_BINDINGS(VW_WEAK_KEY_BINDING)
#undef VW_WEAK_KEY_BINDING
