/*
 * Ties each OpenGL texture name to an object that enrolls itself in the renderer's textureList for
 * as long as it lives, so the renderer can save, re-create and refilter textures when the video
 * mode or anisotropy changes.
 */
#include "textureopengl.h"

#include <GL/gl.h>

#include <algorithm>

#include "rendereropengl.h"

namespace Qor {

TextureOpenGL::TextureOpenGL(RendererOpenGL* renderer, const std::string& name, int glId, bool mipmapped,
                             int format)
    : Texture(renderer, name),
      glId((unsigned int)glId),
      rendererGL(renderer),
      mipmapped(mipmapped),
      format(format) {
    rendererGL->textureList.push_back(this);
}

TextureOpenGL::~TextureOpenGL() {
    auto& list = rendererGL->textureList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Name 0 marks a texture without image, which has nothing on the card.
    if (glId) glDeleteTextures(1, &glId);
    delete[] pixels;
}

void TextureOpenGL::bind() { glBindTexture(GL_TEXTURE_2D, glId); }

int TextureOpenGL::bytesPerPixel(int format) {
    switch (format) {
        case GL_LUMINANCE:
            return 1;
        case GL_LUMINANCE_ALPHA:
            return 2;
        case GL_RGB:
            return 3;
        default:
            return 4;
    }
}

}  // namespace Qor
