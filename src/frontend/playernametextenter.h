#pragma once
// The one-line field in which the player types the name of a replay on the
// level-end screen. The name becomes a file name inside the named-replay
// folder, so only letters, digits, underscore and space can be typed; it is
// measured in the menus' font and kept within 32 characters and 230 units.
#include <string>

#include "textenterbase.h"
#include "vector2.h"

class PlayerNameTextEnter : public TextEnterBase {
public:
    static constexpr int MAX_LENGTH = 32;
    static constexpr float MAX_WIDTH = 230.0f;
    static const char* const ALLOWED_CHARS;

    PlayerNameTextEnter();

    // Width in the resource list's basic font (0 without one).
    float advance(const std::string& text) override;
    // One frame of typing: caret blink, then the keys that went down this
    // frame in the order they came, up to a Return (typedkeys.h).
    void update(float dt);
    // The text with its caret, at 1.5 times the font's size, in the current colour.
    void draw(const Qor::Vector2<float>& pos);
};
