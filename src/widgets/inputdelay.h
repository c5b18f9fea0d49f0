#pragma once
// The first moments of a screen that opens straight after a game or after a
// Return: it takes no key that chooses until its rows can be read, so a press
// meant for what came before never picks a row unseen. A key still held from
// before chooses nothing afterwards either, as only a key going down counts.
// A fresh press after the delay acts at once, which keeps quick retries quick.
//
// Only time in which the screen could be seen counts. The screens are drawn
// after their update in each frame, so the frame a screen appears in passed
// before anyone saw it and counts nothing; and no frame counts more than a
// normal frame's share, so on a slow machine (or after one stalled frame) the
// delay still spans frames enough for the rows to be drawn and read.
#include <algorithm>

// Seconds of sight before the keys act. The rows fade in over a second and can
// be read from about half their strength.
constexpr float SHOWN_INPUT_DELAY = 0.5f;
// The most one frame counts: a frame at about 30 a second. A power of two, so
// that the shares add up to the delay exactly.
constexpr float SHOWN_FRAME_SHARE = 1.0f / 32;

class InputDelay {
public:
    // Holds the keys for `seconds` of sight, counted from the screen's next
    // update, the one it appears in.
    void start(float seconds = SHOWN_INPUT_DELAY) {
        left = seconds;
        seen = false;
    }
    // One update of the screen, before it is drawn in the same frame: counts
    // the frame when the screen was drawn in an earlier one. True once the
    // delay is over, already in the frame it runs out in.
    bool over(float dt) {
        if (left > 0 && seen) left = std::max(0.0f, left - std::clamp(dt, 0.0f, SHOWN_FRAME_SHARE));
        seen = true;
        return left == 0;
    }
    bool holding() const { return left > 0; }
    // Seconds of sight still owed.
    float remaining() const { return left; }

private:
    float left = 0;
    bool seen = false;
};
