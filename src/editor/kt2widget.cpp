/*
 * Draws theme pieces as textured quads and routes left-button events through a tree of widgets.
 * paint binds the theme's atlas while drawElement only enables texturing, so paint has to run
 * before drawFrame. spawnEvents starts an event at the widget it is called on, and
 * propagateMouseEvent offers it to the children before the widget itself.
 */
#include "kt2widget.h"

#include <GL/gl.h>

#include "device.h"
#include "draw2d.h"
#include "input.h"
#include "sdlwrap.h"

namespace KT2 {

Theme* Widget::defaultTheme = nullptr;

Widget::Widget() : theme(defaultTheme) {}

Widget::Widget(float x, float y, float w, float h) : theme(defaultTheme) {
    rect.x = x;
    rect.y = y;
    rect.w = w;
    rect.h = h;
}

Widget::~Widget() {}

void Widget::paint() {
    if (theme && theme->texture) theme->texture->bind();
}

bool Widget::mouseEvent(int, const Qor::Vector2<float>&) { return true; }

void Widget::elementQuad(int x, int y, int w, int h, int index, Qor::VertexUVs quad[4]) const {
    // With no theme or an index outside 0 to 8 this stays a zero rectangle, and a size of 0 or
    // less then gives an empty quad.
    Rectangle e;
    if (theme && index >= 0 && index < 9) e = theme->elements[index];
    if (w <= 0) w = (int)e.w;
    if (h <= 0) h = (int)e.h;
    // Half a texel in from each edge keeps linear filtering from mixing in the neighbouring piece:
    // x 17 and width 16 give u from 17.5/256 to 32.5/256.
    float uL = (e.x + 0.5f) / 256, uR = (e.x + e.w - 0.5f) / 256;
    float vB = (e.y + 0.5f) / 256, vT = (e.y + e.h - 0.5f) / 256;
    quad[0].position = Qor::Vector3((float)x, (float)y, 0);
    quad[0].uv = Qor::Vector2<float>(uL, vB);
    quad[1].position = Qor::Vector3((float)x, (float)(y + h), 0);
    quad[1].uv = Qor::Vector2<float>(uL, vT);
    quad[2].position = Qor::Vector3((float)(x + w), (float)(y + h), 0);
    quad[2].uv = Qor::Vector2<float>(uR, vT);
    quad[3].position = Qor::Vector3((float)(x + w), (float)y, 0);
    quad[3].uv = Qor::Vector2<float>(uR, vB);
}

void Widget::drawElement(int x, int y, int w, int h, int index) {
    Qor::VertexUVs quad[4];
    elementQuad(x, y, w, h, index, quad);
    Qor::Device* d = Qor::globalDevice();
    if (!d || !d->renderer) return;
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    drawRectangle(quad);
}

// Corners keep their own size and the edges stretch between them: a width of 100 leaves 68 for the
// top and bottom. Both sizes should exceed 32, since an edge length of 0 or less means the
// element's own size.
void Widget::drawFrame(int x, int y, int w, int h) {
    drawElement(x, y, -1, -1, Theme::BOTTOM_LEFT);
    drawElement(x + 16, y, w - 32, -1, Theme::BOTTOM);
    drawElement(x + w - 16, y, -1, -1, Theme::BOTTOM_RIGHT);
    drawElement(x, y + 16, -1, h - 32, Theme::LEFT);
    drawElement(x + w - 16, y + 16, -1, h - 32, Theme::RIGHT);
    drawElement(x, y + h - 16, -1, -1, Theme::TOP_LEFT);
    drawElement(x + 16, y + h - 16, w - 32, -1, Theme::TOP);
    drawElement(x + w - 16, y + h - 16, -1, -1, Theme::TOP_RIGHT);
}

// No rectangle is tested on the way down, so the answer of mouseEvent alone decides where an event
// stops.
bool Widget::propagateMouseEvent(int type, const Qor::Vector2<float>& position) {
    Qor::Vector2<float> childPosition(rect.x + position.x, rect.y + position.y);
    for (size_t i = children.size(); i-- > 0;)
        if (children[i] && children[i]->propagateMouseEvent(type, childPosition)) return true;
    return mouseEvent(type, position);
}

bool Widget::spawnEvents() {
    Qor::Device* d = Qor::globalDevice();
    Qor::Input* in = d ? d->input : nullptr;
    // This tests the held state, so each call during a long press sends another type-0 event.
    if (!in || !in->keyDown(Qor::Input::MOUSE_LEFT)) return false;
    // The engine input keeps no pointer position: the poller's virtual-screen one.
    int mx = 0, my = 0;
    get_mouse_pos(&mx, &my);
    return propagateMouseEvent(0, Qor::Vector2<float>((float)mx, (float)my));
}

}  // namespace KT2
