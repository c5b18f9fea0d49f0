/*
 * Wraps a string to the width of a fixed rectangle and draws it over a grey panel. The constructor
 * and setText wrap at once and drawing only walks the cached lines, so code that writes `text` or
 * `size` directly must call recalcTextLines before the next draw.
 */
#include "editortextbox.h"

#include <GL/gl.h>

#include "editordraw.h"
#include "kttextbox.h"

TextBox::TextBox(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s, const std::string& t)
    : text(t), position(p), size(s), font(editordraw::font()) {
    recalcTextLines();
}

void TextBox::setText(const std::string& t) {
    text = t;
    recalcTextLines();
}

void TextBox::recalcTextLines() { lines = wrapText(text, size.x); }

void TextBox::findBreakPos(const std::string& s, int& lineEnd, int& nextStart) {
    findTextBreak(s, size.x, lineEnd, nextStart);
}

void TextBox::draw() {
    float x = position.x, y = position.y, w = size.x, h = size.y;
    editordraw::color(0.2f, 0.2f, 0.2f);
    editordraw::fillRect(x, y, x + w, y + h);
    editordraw::color(0, 1, 0);
    editordraw::outlineRect(x, y, x + w, y + h);
    editordraw::color(1, 1, 1);
    drawText();
}

void TextBox::drawText() {
    float lh = editordraw::lineHeight();
    // y grows upwards: the first line sits just under the top edge and each later one lh + 2
    // lower.
    for (size_t k = 0; k < lines.size(); ++k)
        editordraw::text(lines[k], position.x + TEXT_BOX_INSET,
                         position.y + size.y - TEXT_BOX_INSET - lh - k * (lh + 2));
    glDisable(GL_TEXTURE_2D);
}
