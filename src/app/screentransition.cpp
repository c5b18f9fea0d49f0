#include "screentransition.h"

#include <cmath>

void ScreenTransition::begin(ScreenId target) {
    previous = current;
    current = SCREEN_TRANSITION;
    progress = 0;
    next = target;
    // The menus after a level appear over the halted game without a flash, and
    // the game restarted from the continue screen begins at once.
    if (target == SCREEN_LEVEL_END || target == SCREEN_CONTINUE ||
        (target == SCREEN_GAME && previous == SCREEN_CONTINUE))
        current = target;
}

void ScreenTransition::cut(ScreenId target) {
    previous = current;
    current = next = target;
    progress = 0;
}

void ScreenTransition::advance(float dt) {
    if (current != SCREEN_TRANSITION) return;
    progress += 2 * dt;
    if (progress > 1.0f) current = next;
}

bool ScreenTransition::isActive(ScreenId s) const {
    if (current == s) return true;
    if (current != SCREEN_TRANSITION) return false;
    return (progress < 0.5f && previous == s) || (progress > 0.5f && next == s);
}

float ScreenTransition::flashAlpha() const {
    if (current != SCREEN_TRANSITION) return 0;
    return std::sin(3.14159265f * progress);
}
