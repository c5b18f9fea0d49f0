// The ship's buttons from the keyboard. Kept apart so the physics links without
// the device and the key bindings.
#include "device.h"
#include "input.h"
#include "keybindings.h"
#include "player.h"

void Player::updateInput() {
    const Qor::Input* in = Qor::globalDevice()->input;
    input.left = in->keyDown(KEY_LEFT);
    input.right = in->keyDown(KEY_RIGHT);
    input.up = in->keyDown(KEY_UP);
    input.down = in->keyDown(KEY_DOWN);
    input.fire = in->keyDown(KEY_SPACE);
}
