#pragma once
// The first moments of a screen that opens straight after a game or after a
// Return: it takes no key that chooses until its rows can be read, so a press
// meant for what came before never picks a row unseen. A key still held from
// before chooses nothing afterwards either, as only a key going down counts.
// The delay runs on the screen's own frame time; a fresh press after it acts at
// once, which keeps quick retries quick.
#include <algorithm>

// Seconds from the frame a screen appears in.
constexpr float SHOWN_INPUT_DELAY = 0.25f;

// Counts `delay` down by dt, not below 0; true once it has run out, already in
// the frame it does.
inline bool inputDelayOver(float& delay, float dt) {
    delay = std::max(0.0f, delay - dt);
    return delay == 0;
}
