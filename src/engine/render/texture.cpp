#include "texture.h"

#include "renderer.h"

namespace Qor {

Texture::Texture(Renderer* renderer, const std::string& name) : renderer(renderer), name(name) {}

Texture::~Texture() {
    if (renderer) renderer->removeTextureKey(name);
}

}  // namespace Qor
