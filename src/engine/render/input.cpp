#include "input.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Qor {

Input::Input() : wheelDown(false), wheelUp(false) {
    std::memset(currentState, 0, sizeof(currentState));
    std::memset(previousState, 0, sizeof(previousState));
}

Input::~Input() {}

void Input::fillCurrentState() {
    int numKeys = 0;
    Uint8* keys = SDL_GetKeyState(&numKeys);
    std::memset(currentState, 0, sizeof(currentState));
    if (keys) {
        int n = std::min(std::max(numKeys, 0), NUM_KEYS);
        for (int i = 0; i < n; ++i) currentState[i] = keys[i] ? 1 : 0;
    }
    currentState[NO_KEY] = 0;
    Uint8 buttons = SDL_GetMouseState(nullptr, nullptr);
    for (int k = 0; k < 5; ++k) currentState[MOUSE_LEFT + k] = (buttons >> k) & 1;
    // Wheel "buttons" go down and up within one event batch, so their polled
    // bits are almost never seen; the notches latched by the event pump are.
    currentState[WHEEL_DOWN] = wheelDown ? 1 : 0;
    currentState[WHEEL_UP] = wheelUp ? 1 : 0;
    wheelDown = false;
    wheelUp = false;
}

void Input::endFrame() {
    std::memcpy(previousState, currentState, sizeof(currentState));
    fillCurrentState();
    takeLatchedPresses();
}

void Input::latchPress(int slot) {
    if (!inRange(slot)) return;
    heldByEvents.set((size_t)slot);
    if (pending.size() < MAX_PENDING_PRESSES) pending.push_back(Press{slot, heldByEvents});
}

void Input::latchRelease(int slot) {
    if (inRange(slot)) heldByEvents.reset((size_t)slot);
}

void Input::takeLatchedPresses() {
    std::bitset<NUM_SLOTS> polled;
    for (int i = 0; i < NUM_SLOTS; ++i) polled[(size_t)i] = currentState[i] != 0;
    thisFrame.clear();
    std::bitset<NUM_SLOTS> taken;
    // Oldest first, and stop at the first slot already pressed in this frame
    // or after a Return, so that the presses left for the next frame all came
    // after the ones shown.
    size_t n = 0;
    while (n < pending.size() && !taken[(size_t)pending[n].slot]) {
        const Press& p = pending[n++];
        taken.set((size_t)p.slot);
        // It went down since the last poll, so it was up in between, whatever
        // the poll before saw: a press of its own.
        currentState[p.slot] = 1;
        previousState[p.slot] = 0;
        thisFrame.push_back(p);
        if (p.slot == returnSlot) break;
    }
    pending.erase(pending.begin(), pending.begin() + (std::ptrdiff_t)n);
    // A press left waiting is this frame's neither: a key of it still held at
    // the poll shows held, but its edge belongs to the frame that takes it.
    std::bitset<NUM_SLOTS> waiting;
    for (const Press& p : pending) waiting.set((size_t)p.slot);
    for (int i = 0; i < NUM_SLOTS; ++i) {
        if (!currentState[i] || previousState[i] || taken[(size_t)i]) continue;
        if (waiting[(size_t)i])
            previousState[i] = 1;
        else
            thisFrame.push_back(Press{i, polled});
    }
    // What the poll saw is the truth the next events start from.
    heldByEvents = polled;
}

bool Input::keyDown(int slot) const { return inRange(slot) && currentState[slot]; }

bool Input::keyUp(int slot) const { return !keyDown(slot); }

bool Input::keyPressed(int slot) {
    if (!inRange(slot)) return false;
    if (currentState[slot] && !previousState[slot]) {
        previousState[slot] = 1;
        return true;
    }
    return false;
}

bool Input::keyReleased(int slot) {
    if (!inRange(slot)) return false;
    if (previousState[slot] && !currentState[slot]) {
        previousState[slot] = 0;
        return true;
    }
    return false;
}

bool Input::keyDown() const {
    for (int i = 0; i < NUM_SLOTS; ++i)
        if (currentState[i]) return true;
    return false;
}

bool Input::keyPressed() {
    for (int i = 0; i < NUM_SLOTS; ++i)
        if (keyPressed(i)) return true;
    return false;
}

}  // namespace Qor
