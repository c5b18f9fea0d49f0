#pragma once
// An OpenGL texture: its name plus what is needed to rebuild it after the context
// is lost. Registers itself in its renderer's textureList for its whole life.
#include <string>

#include "texture.h"

namespace Qor {

class RendererOpenGL;

class TextureOpenGL : public Texture {
public:
    TextureOpenGL(RendererOpenGL* renderer, const std::string& name, int glId, bool mipmapped, int format);
    // Leaves textureList, deletes the OpenGL texture; then the cache entry goes.
    ~TextureOpenGL() override;

    // Texture 0 (no image) unbinds texturing, so the object draws untextured.
    void bind() override;

    // Bytes per pixel of `format` in a tightly packed copy.
    static int bytesPerPixel(int format);

    unsigned int glId;
    RendererOpenGL* rendererGL;
    bool mipmapped;
    int format;
    int width = 0;
    int height = 0;
    // Level 0 between cacheTextures and restoreTextures, rows tightly packed.
    unsigned char* pixels = nullptr;
};

}  // namespace Qor
