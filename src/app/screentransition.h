#pragma once
// Which screen is shown, and the half-second cross-over between two screens: the
// screen being left stays active for the first half, the one being entered for
// the second half, and a white flash peaking at the midpoint hides the swap. A few
// changes cut over at once. The record alone, without the side effects of
// entering a screen (those are the shell's).
#include "screenid.h"

class ScreenTransition {
public:
    ScreenId current = SCREEN_MAIN_MENU;
    ScreenId previous = SCREEN_MAIN_MENU;
    ScreenId next = SCREEN_MAIN_MENU;
    float progress = 0;

    // Starts the change to `target`: previous := current, current := -1,
    // progress := 0, next := target; the level-end and continue screens, and the
    // game coming back from the continue screen, become current at once.
    void begin(ScreenId target);
    // Makes `target` current at once, with no cross-over.
    void cut(ScreenId target);
    // Once a frame while a cross-over runs: progress += 2 x dt, and the next
    // screen becomes current when progress passes 1. Nothing while none runs.
    void advance(float dt);
    // current is s, or during a cross-over: s is the screen being left and
    // progress < 0.5, or s is the screen being entered and progress > 0.5. At 0.5
    // exactly no screen is active.
    bool isActive(ScreenId s) const;
    // sin(pi x progress) during a cross-over, else 0.
    float flashAlpha() const;
    bool running() const { return current == SCREEN_TRANSITION; }
};
