/*
 * Flips a flag on a press and draws a caption beside a square that holds a green cross while the
 * flag is set. The square sits at the left end and takes its side from the widget's height.
 */
#include "ktcheckbox.h"

#include <GL/gl.h>

#include "editordraw.h"
#include "sdlwrap.h"

ktCheckbox::ktCheckbox(ktWidget* parent) : ktWidget(parent) {}

ktCheckbox::ktCheckbox(ktWidget* parent, const Qor::Vector2<float>& p, const Qor::Vector2<float>& s,
                       const std::string& c)
    : ktWidget(parent, p, s), caption(c) {}

void ktCheckbox::onUpdate(const Qor::Vector2<float>& m) {
    float w = size.x, h = size.y;
    const bool hovered = contains(m);
    // The whole control is the target, caption included, not just the square.
    if (hovered && button_pressed(1)) checked = !checked;
    // Centred in the part right of the h-by-h square.
    captionPos = Qor::Vector2<float>(h + (w - h) / 2 - editordraw::advance(caption) / 2,
                                     h / 2 - editordraw::lineHeight() / 2);
    drawControlFace(caption, captionPos, hovered);
    editordraw::color(0.1f, 0.1f, 0.1f);
    // Painted over the face, 3 in from each side: at height 30 it runs from 3 to 27, and the cross
    // joins the same corners.
    editordraw::fillRect(3, 3, h - 3, h - 3);
    if (checked) {
        editordraw::color(0, 1, 0);
        glLineWidth(1);
        glBegin(GL_LINES);
        glVertex2f(3, 3);
        glVertex2f(h - 3, h - 3);
        glVertex2f(3, h - 3);
        glVertex2f(h - 3, 3);
        glEnd();
    }
}
