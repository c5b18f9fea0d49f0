#pragma once
// A node of the themed widget set: a rectangle drawn with the theme's
// nine-patch pieces; mouse events go down the tree to the first widget,
// last-added descendants first, that takes them.
#include <vector>

#include "kt2theme.h"
#include "vector2.h"
#include "vertex.h"

namespace KT2 {

class Widget {
public:
    static Theme* defaultTheme;

    Widget();
    Widget(float x, float y, float w, float h);
    // Released through base pointers like every engine class with virtuals.
    virtual ~Widget();

    virtual void paint();
    // Type 0 is the left button held; a plain widget takes every event.
    virtual bool mouseEvent(int type, const Qor::Vector2<float>& position);

    // The quad of one theme element: corners lower-left, upper-left,
    // upper-right, lower-right with half-pixel-inset coordinates on a 256 atlas;
    // a size of 0 or less takes the element's own.
    void elementQuad(int x, int y, int w, int h, int index, Qor::VertexUVs quad[4]) const;
    void drawElement(int x, int y, int w, int h, int index);
    void drawFrame(int x, int y, int w, int h);
    bool propagateMouseEvent(int type, const Qor::Vector2<float>& position);
    // While the engine's left-button slot is held, one event at the engine's mouse.
    bool spawnEvents();

    Theme* theme;
    Rectangle rect;
    std::vector<Widget*> children;  // not owned
};

}  // namespace KT2
