#pragma once
// A line of text typed by the player: key codes are offered one at a time
// (shifted on a US layout while Shift is held), the text keeps within a length
// and a width, may be limited to a set of characters, and a caret blinks. It
// reads no input and draws nothing: a subclass polls the keys, feeds them in and
// draws getRenderText().
#include <cstdint>
#include <string>

class TextEnterBase {
public:
    TextEnterBase(int maxLength, float maxWidth);
    // Subclasses are owned and released through this class.
    virtual ~TextEnterBase() = default;

    // Width of a text in the subclass's units; the base measures everything as
    // 0, so only the length limits a base entry.
    virtual float advance(const std::string& text);

    // Offers one key code. Only printable bytes (32 to 126) are taken; a key
    // that is not allowed or would overflow either limit is dropped.
    void addKey(int key, bool shifted);
    // Removes the last character, if any.
    void backspace();
    // Runs the caret blink (half period 0.5 s).
    void update(float dt);
    // The text with "_" appended while the caret is shown.
    std::string getRenderText() const;
    // The character a key gives with Shift on a US keyboard; others unchanged.
    static int shift(int key);

    bool caretVisible = true;
    float maxWidth;
    int32_t maxLength;  // compared as unsigned
    std::string text;
    float blinkTimer = 0.5f;
    std::string allowedChars;  // empty: every printable character
};
