/*
 * Walks the frame's presses in order and turns the untaken ones into addKey or backspace calls on
 * the entry.
 */
#include "typedkeys.h"

#include "input.h"
#include "keybindings.h"
#include "textenterbase.h"

void typeFramePresses(Qor::Input& input, TextEnterBase& entry) {
    bool removed = false;
    for (const Qor::Input::Press& press : input.framePresses()) {
        if (press.slot == KEY_RETURN) return;
        if (press.slot == KEY_BACKSPACE || press.slot == KEY_DELETE) {
            // Both taken, one character at most: Backspace and Delete together are one removal.
            if (input.keyPressed(press.slot) && !removed) entry.backspace();
            removed = true;
            continue;
        }
        // The range test comes first, so keyPressed is not called for slots from 128 up and their
        // presses stay for other readers.
        if (press.slot >= 128 || !input.keyPressed(press.slot)) continue;
        entry.addKey(press.slot, press.holds(KEY_LSHIFT) || press.holds(KEY_RSHIFT));
    }
}
