#pragma once
// The shared fonts and the ship model the widgets use, taken from the global
// resource list. Widgets may be made before the list exists (or without it, in
// tools and tests); they then get no font and measure everything as 0.
#include "bitmapfont.h"
#include "resourcelist.h"

namespace widgets {

inline Qor::BitmapFont* smallBasicFont() {
    ResourceList* r = globalResources();
    return r ? r->smallBasicFont.get() : nullptr;
}

inline Qor::BitmapFont* basicFont() {
    ResourceList* r = globalResources();
    return r ? r->basicFont.get() : nullptr;
}

inline float advance(const Qor::BitmapFont* font, const std::string& text) {
    return font ? font->advance(text) : 0.0f;
}

inline float advance(const Qor::BitmapFont* font, char c) { return font ? font->advance(c) : 0.0f; }

inline float lineHeight(const Qor::BitmapFont* font) { return font ? font->charset.lineHeight : 0.0f; }

}  // namespace widgets
