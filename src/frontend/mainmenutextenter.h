#pragma once
// The menus' one-line text entry (player names, passwords): reads the typed
// keys of a menu frame, and draws the text at a position and scale on the
// virtual screen, masked as '*' for a password.
#include <string>

#include "textenterbase.h"
#include "vector2.h"

// The characters player names and passwords may hold: letters, digits, "_",
// "." and "-".
extern const std::string BRIMEL_ALLOWED_CHARS;

class MainMenuTextEnter : public TextEnterBase {
public:
    static constexpr int MAX_LENGTH = 15;

    // At most 15 characters, no width limit in effect, scale 1.5, not masked.
    explicit MainMenuTextEnter(const Qor::Vector2<float>& position);

    // One frame of typing: the keys that went down this frame in the order
    // they came, up to a Return (typedkeys.h); 1 when Return was pressed, with
    // what was typed before it, else 0.
    int update(float dt);
    // The text (or as many '*'), with "_" while the caret shows, shadowed, in
    // the menu font and the caller's colour.
    void draw();
    // What draw shows.
    std::string displayText() const;

    Qor::Vector2<float> position;
    float textScale = 1.5f;
    bool masked = false;
};
