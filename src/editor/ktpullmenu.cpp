/*
 * Draws a grey outlined box with a filled diamond near its right end, worked out from the current
 * size on each update.
 */
#include "ktpullmenu.h"

#include <GL/gl.h>

#include "editordraw.h"

ktPullMenu::ktPullMenu(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s) {}

// Nothing to move: diamond reads the size afresh.
void ktPullMenu::onResize() {}

void ktPullMenu::diamond(Qor::Vector2<float> corners[4]) const {
    // The centre lies half the height in from the right edge: a 120 by 30 box puts it at (105,
    // 15), with the corners 10 away.
    Qor::Vector2<float> c(size.x - size.y / 2, size.y / 2);
    corners[0] = c + Qor::Vector2<float>(10, 0);
    corners[1] = c + Qor::Vector2<float>(0, 10);
    corners[2] = c + Qor::Vector2<float>(-10, 0);
    corners[3] = c + Qor::Vector2<float>(0, -10);
}

void ktPullMenu::onUpdate(const Qor::Vector2<float>&) {
    drawFilledBackground(0.2f, 0.2f, 0.2f);
    drawOutline();
    Qor::Vector2<float> d[4];
    diamond(d);
    editordraw::color(0.5f, 0.1f, 0.2f);
    // GL_QUADS needs the corners in order around the shape, as diamond fills them.
    glBegin(GL_QUADS);
    for (auto& p : d) glVertex2f(p.x, p.y);
    glEnd();
}
