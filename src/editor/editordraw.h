#pragma once
// The few immediate-mode drawing steps the editor and its widgets share. They
// draw in the current transform with 2-D texturing off (text switches it on
// and off again), and text needs the device's renderer: without one (a
// headless test) nothing is drawn, while the widgets' logic still runs.
#include <string>

#include "vector2.h"

namespace Qor {
class BitmapFont;
}

namespace editordraw {

// The editor's one font: the resource list's small caption font, or null.
Qor::BitmapFont* font();
// Its line height and the advance of a string; 0 without a font.
float lineHeight();
float advance(const std::string& text);

void color(float r, float g, float b);
// A filled quad from (x0, y0) to (x1, y1).
void fillRect(float x0, float y0, float x1, float y1);
// A line strip through the four corners and back to the first.
void outlineRect(float x0, float y0, float x1, float y1);
// The text in the current colour with its origin at (x, y), texturing on
// while it is drawn and off afterwards.
void text(const std::string& s, float x, float y);

}  // namespace editordraw
