/*
 * Centres a caption in its rectangle once, at construction, and holds a click until the owner asks
 * for it. mouseEvent sets the flag and isClicked reads and clears it, so several type-0 events
 * before one query count as a single click.
 */
#include "kt2button.h"

#include <GL/gl.h>

#include "bitmapfont.h"
#include "device.h"
#include "resourcelist.h"

namespace KT2 {

Button::Button(float x, float y, float w, float h, const std::string& c) : Widget(x, y, w, h), caption(c) {
    // Without a font the caption measures 0 by 0 and paint draws the frame alone.
    font = g_resources ? g_resources->basicFont.get() : nullptr;
    float adv = font ? font->advance(caption) : 0;
    float lh = font ? font->charset.lineHeight : 0;
    captionPosition = Qor::Vector2<float>(x + w / 2 - adv / 2, y + h / 2 - lh / 2);
}

void Button::paint() {
    Widget::paint();
    drawFrame((int)rect.x, (int)rect.y, (int)rect.w, (int)rect.h);
    Qor::Device* d = Qor::globalDevice();
    if (font && font->renderer && d && d->renderer)
        font->render(caption, Qor::Vector3(captionPosition.x, captionPosition.y, 0));
}

bool Button::mouseEvent(int type, const Qor::Vector2<float>&) {
    if (type == 0) clicked = true;
    return true;
}

bool Button::isClicked() {
    bool was = clicked;
    clicked = false;
    return was;
}

}  // namespace KT2
