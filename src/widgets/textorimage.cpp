/*
 * Switches one piece between its picture and text forms; each setter writes all the fields, so a
 * reused piece keeps nothing of its former form.
 */
#include "textorimage.h"

#include "widgetresources.h"

void TextOrImage::set(const Qor::SmartPtr<Qor::Texture>& picture, float w, float h) {
    text.clear();
    texture = picture;
    width = w;
    height = h;
    lineBreak = false;
}

void TextOrImage::set(const std::string& t, const Qor::BitmapFont* font) {
    texture = nullptr;
    text = t;
    height = widgets::lineHeight(font);
    width = widgets::advance(font, t);
    lineBreak = false;
}
