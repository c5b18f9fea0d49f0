#pragma once
// The word-wrapped text panel of the older message box (QuibDialogBox): an
// absolute rectangle in virtual-screen units, wrapped when the text is set.
#include <string>
#include <vector>

#include "vector2.h"

namespace Qor {
class BitmapFont;
}

class TextBox {
public:
    TextBox(const Qor::Vector2<float>& position, const Qor::Vector2<float>& size, const std::string& text);
    void setText(const std::string& t);
    void recalcTextLines();
    void findBreakPos(const std::string& s, int& lineEnd, int& nextStart);
    // The grey panel, its outline and the lines.
    void draw();
    // Only the lines, in the current colour.
    void drawText();

    std::string text;
    Qor::Vector2<float> position;
    Qor::Vector2<float> size;
    Qor::BitmapFont* font = nullptr;
    std::vector<std::string> lines;
};
