/*
 * Polls and draws a vertical scroll bar in one pass per frame. Input changes scrollPos first, the
 * arrows and then a drag on the track; the value is clamped to the range of count, and the thumb
 * is drawn from it last. Position 0 is at the top, where y is largest.
 */
#include "ktslider.h"

#include <GL/gl.h>

#include "editordraw.h"
#include "sdlwrap.h"

ktSlider::ktSlider(ktWidget* parent) : ktWidget(parent), count(40) {}

ktSlider::ktSlider(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s)
    : ktWidget(parent, p, s), count(4) {}

void ktSlider::onResize() {}

namespace {
void triangle(float x0, float y0, float x1, float y1, float x2, float y2) {
    glBegin(GL_TRIANGLES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
}
}  // namespace

void ktSlider::onUpdate(const Qor::Vector2<float>& m) {
    float w = size.x, h = size.y;
    uint32_t now = sdlwrap_ticks();
    float A = h - 1.5f * w;  // thumb centre at the top position
    float B = 1.5f * w;      // and at the bottom position
    const bool inside = contains(m);
    bool overUp = inside && m.y > h - w;
    bool overDown = inside && m.y < w;

    // The repeat tick runs whenever the left button is held, so a fresh press
    // on an arrow steps at once.
    if (now > lastStepTime + 100 && button_down(1)) {
        if (overUp) scrollPos -= 1;
        if (overDown) scrollPos += 1;
        lastStepTime = now;
    }
    // Maps thumb centres from A to B onto 0 to count - 1, truncated. With w 20, h 200 and count 5,
    // A is 170 and B is 30, so m.y 100 gives 4 * -70 / -140 = 2.
    if (0 < m.x && m.x < w && w < m.y && m.y < h - w && button_down(1) && count > 1)
        scrollPos = (int32_t)((count - 1) * (m.y - A) / (B - A));
    // The track runs half a thumb past A and B, so a drag there can overshoot either end.
    if (scrollPos <= 0) scrollPos = 0;
    if (scrollPos >= count) scrollPos = count - 1;

    drawFilledBackground(0.8f, 0.2f, 0.4f);
    if (overDown)
        editordraw::color(0.2f, 0.2f, 0.4f);
    else
        editordraw::color(0.5f, 0.1f, 0.2f);
    triangle(w / 2, 0, w, w, 0, w);
    if (overUp)
        editordraw::color(0.2f, 0.2f, 0.4f);
    else
        editordraw::color(0.5f, 0.1f, 0.2f);
    triangle(w / 2, h, 0, h - w, w, h - w);
    // With one entry there is nothing to scroll, and count - 1 would be a zero divisor.
    if (count > 1) {
        float f = (float)scrollPos / (float)(count - 1);
        float T = A + f * (B - A);
        editordraw::color(0, 0.5f, 0.3f);
        editordraw::fillRect(0, T - w / 2, w, T + w / 2);
    }
}
