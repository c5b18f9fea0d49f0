#pragma once
// Read-only text area of the widget tree: the text word-wrapped to the box's
// width when it is set (a later resize does not wrap it again).
#include <string>
#include <vector>

#include "ktwidget.h"

namespace Qor {
class BitmapFont;
}

class ktTextBox : public ktWidget {
public:
    explicit ktTextBox(ktWidget* parent);
    void setText(const std::string& t);
    void recalcTextLines();
    // The last index of the first display line of s (-1 for an empty line)
    // and the index at which the rest begins.
    void findBreakPos(const std::string& s, int& lineEnd, int& next);
    void onUpdate(const Qor::Vector2<float>& localMouse) override;

    std::string text;
    Qor::BitmapFont* font = nullptr;
    std::vector<std::string> lines;
};

// Where a text box's lines start, from its left and top edges: clear of the
// bright outline, which a glyph touching it is hard to read against.
constexpr float TEXT_BOX_INSET = 5;

// The wrap rule shared with the older message box: break at the last space at
// index 10 or later before the character that overflows width, else cut hard
// before it; a newline ends a line and belongs to none. At least one character
// is taken per line, so a box narrower than one character still ends.
void findTextBreak(const std::string& s, float width, int& lineEnd, int& next);
std::vector<std::string> wrapText(const std::string& text, float width);
