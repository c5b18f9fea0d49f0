#pragma once
// Texture and font look-ups of the front-end screens. Screens may be built
// without a renderer or resource list (tests of their logic); they then hold
// no texture and measure text as 0.
#include <string>

#include "bitmapfont.h"
#include "device.h"
#include "renderer.h"
#include "resourcelist.h"
#include "smartptr.h"
#include "texture.h"

namespace frontend {

inline Qor::SmartPtr<Qor::Texture> texture(const std::string& name) {
    Qor::Device* d = Qor::globalDevice();
    return d && d->renderer ? d->renderer->getTexture(name) : Qor::SmartPtr<Qor::Texture>();
}

inline Qor::SmartPtr<Qor::Texture> textureNoMipMaps(const std::string& name) {
    Qor::Device* d = Qor::globalDevice();
    return d && d->renderer ? d->renderer->getTextureNoMipMaps(name) : Qor::SmartPtr<Qor::Texture>();
}

inline void bind(const Qor::SmartPtr<Qor::Texture>& t) {
    if (t) t->bind();
}

inline Qor::BitmapFont* basicFont() {
    ResourceList* r = globalResources();
    return r ? r->basicFont.get() : nullptr;
}
inline Qor::BitmapFont* allcapsFont() {
    ResourceList* r = globalResources();
    return r ? r->allcapsFont.get() : nullptr;
}
inline Qor::BitmapFont* allcapsSmallFont() {
    ResourceList* r = globalResources();
    return r ? r->allcapsSmallFont.get() : nullptr;
}

inline float advance(const Qor::BitmapFont* font, const std::string& text) {
    return font ? font->advance(text) : 0.0f;
}
inline float lineHeight(const Qor::BitmapFont* font) { return font ? font->charset.lineHeight : 0.0f; }

}  // namespace frontend
