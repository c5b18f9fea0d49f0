#pragma once
// One-line entry field of the widget tree. It has no focus: while visible it
// takes every printable key that goes down, with a blinking caret at the end.
#include <cstdint>
#include <string>

#include "ktwidget.h"

namespace Qor {
class BitmapFont;
}

class ktTextEdit : public ktWidget {
public:
    explicit ktTextEdit(ktWidget* parent);
    // Replaces the text without the width test that typing applies.
    void setText(const std::string& t) { text = t; }
    // Appends the character of key c (which went down this frame), shifted
    // when Shift was held as it went down.
    void checkAddKey(int c, bool shifted);
    // The character key c gives with shift held (US layout).
    static int shift(int c);
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    std::string text;
    Qor::BitmapFont* font = nullptr;
    bool caretVisible = false;
    uint32_t caretToggleTime = 0;
    uint32_t lastBackspaceTime = 0;
};
