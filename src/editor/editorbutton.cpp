/*
 * Lays out, hit-tests and paints a rectangular button with a centred caption, taking the pointer
 * from sdlwrap and drawing through editordraw. The layout is computed once in set, so moving or
 * renaming a button means calling set again.
 */
#include "editorbutton.h"

#include <GL/gl.h>

#include "editordraw.h"
#include "sdlwrap.h"

Button::Button(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s, const std::string& c) {
    set(p, s, c);
}

void Button::set(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s, const std::string& c) {
    position = p;
    size = s;
    caption = c;
    // A button 100 wide at x = 10 with a caption 40 wide starts its text at 10 + 50 - 20 = 40.
    captionPosition.x = p.x + s.x / 2 - editordraw::advance(c) / 2;
    captionPosition.y = p.y + s.y / 2 - editordraw::lineHeight() / 2;
    selected = false;
    enabled = true;
}

bool Button::mouseInside() const {
    int mx, my;
    get_mouse_pos(&mx, &my);
    return position.x + 2 <= mx && mx <= position.x + size.x - 2 && position.y + 2 <= my &&
           my <= position.y + size.y - 2;
}

bool Button::update() { return mouseInside() && button_pressed(1); }

void Button::drawBorder() {
    editordraw::color(0, 1, 0);
    editordraw::outlineRect(position.x, position.y, position.x + size.x, position.y + size.y);
}

void Button::draw() {
    // The selected colour takes precedence over the hover colour.
    if (selected)
        editordraw::color(0.4f, 0.2f, 0.2f);
    else if (mouseInside() && enabled)
        editordraw::color(0.2f, 0.2f, 0.4f);
    else
        editordraw::color(0.2f, 0.2f, 0.2f);
    editordraw::fillRect(position.x, position.y, position.x + size.x, position.y + size.y);
    drawBorder();
    editordraw::color(1, 1, 1);
    editordraw::text(caption, captionPosition.x, captionPosition.y);
}
