#pragma once
// The themed widget set's look: one texture atlas whose nine rectangles
// (pixels of the atlas) are the corners, edges and centre of a nine-patch frame.
#include "smartptr.h"
#include "texture.h"

namespace KT2 {

struct Rectangle {
    float x = 0, y = 0, w = 0, h = 0;
    // Strictly inside on every side.
    bool pointInside(float px, float py) const { return x < px && px < x + w && y < py && py < y + h; }
};

class Theme {
public:
    enum { TOP_LEFT, TOP, TOP_RIGHT, LEFT, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT, CENTRE };

    void setElement(int index, float x, float y, float w, float h);

    Qor::SmartPtr<Qor::Texture> texture;
    Rectangle elements[9];
};

// Loads "media/textures/defaultTheme.tga", fills the eight frame pieces and
// makes the theme every new widget takes.
void makeDefaultTheme(Theme* theme);

}  // namespace KT2
