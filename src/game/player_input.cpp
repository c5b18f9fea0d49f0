// The ship's buttons from the keyboard. Kept apart so the physics links without
// the device and the key bindings.
#include "device.h"
#include "input.h"
#include "player.h"

// Key bindings loaded from "config.ini" by the application shell.
extern int KEY_LEFT;
extern int KEY_RIGHT;
extern int KEY_UP;
extern int KEY_DOWN;
extern int KEY_SPACE;

void Player::updateInput() {
    const Qor::Input* in = Qor::globalDevice()->input;
    input.left = in->keyDown(KEY_LEFT);
    input.right = in->keyDown(KEY_RIGHT);
    input.up = in->keyDown(KEY_UP);
    input.down = in->keyDown(KEY_DOWN);
    input.fire = in->keyDown(KEY_SPACE);
}
