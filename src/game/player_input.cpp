// The ship's buttons from the keyboard. Kept apart so the physics links without
// the device and the key bindings.
#include "device.h"
#include "input.h"
#include "keybindings.h"
#include "player.h"

namespace {

PlayerInput heldButtons() {
    const Qor::Input* in = Qor::globalDevice()->input;
    PlayerInput held;
    held.left = in->keyDown(KEY_LEFT);
    held.right = in->keyDown(KEY_RIGHT);
    held.up = in->keyDown(KEY_UP);
    held.down = in->keyDown(KEY_DOWN);
    held.fire = in->keyDown(KEY_SPACE);
    return held;
}

PlayerInput either(const PlayerInput& a, const PlayerInput& b) {
    PlayerInput both;
    both.left = a.left || b.left;
    both.right = a.right || b.right;
    both.up = a.up || b.up;
    both.down = a.down || b.down;
    both.fire = a.fire || b.fire;
    return both;
}

}  // namespace

void Player::updateInput() {
    input = either(heldButtons(), keptInput);
    keptInput = PlayerInput();
}

void Player::keepInputForNextTick() { keptInput = either(keptInput, heldButtons()); }
