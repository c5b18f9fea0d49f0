#include "typedkeys.h"

#include "input.h"
#include "keybindings.h"
#include "textenterbase.h"

void typeFramePresses(Qor::Input& input, TextEnterBase& entry) {
    for (const Qor::Input::Press& press : input.framePresses()) {
        if (press.slot >= 128 || !input.keyPressed(press.slot)) continue;
        entry.addKey(press.slot, press.holds(KEY_LSHIFT) || press.holds(KEY_RSHIFT));
    }
}
