#include "renderer.h"

#include <cmath>

#include "device.h"
#include "fileninja.h"
#include "image.h"
#include "pictureprefetch.h"
#include "utils.h"

namespace Qor {

std::vector<ViewPort> viewportStack;

Renderer::Renderer(int, int) {}

Renderer::~Renderer() {}

void Renderer::drawTestCube(const Vector3& position, float) {
    VertexBasic v[3];
    v[0].position = position;
    v[1].position = position + Vector3(1, 1, 0);
    v[2].position = position + Vector3(-1, 1, 0);
    drawPrimitives(TRIANGLES, v, 3);
}

void Renderer::drawXYCircle(float) {}

SmartPtr<Texture> Renderer::getTexture(const std::string& name) { return loadCached(name, true); }

SmartPtr<Texture> Renderer::getTextureNoMipMaps(const std::string& name) { return loadCached(name, false); }

SmartPtr<Texture> Renderer::loadCached(const std::string& name, bool mipMaps) {
    bool saved = useMipMaps;
    useMipMaps = mipMaps;
    SmartPtr<Texture> result;
    WeakPtr<Texture>& entry = textures[name];
    if (entry) {
        // The cache is keyed by name only: a texture loaded with the other
        // mip-map choice is returned as it is.
        result = SmartPtr<Texture>(entry);
    } else {
        int bytesPerPixel = -1;
        auto forced = textureBytesPerPixel.find(name);
        if (forced != textureBytesPerPixel.end()) bytesPerPixel = forced->second;
        PicturePrefetch::Decoded picture;
        if (!prefetch || !prefetch->take(name, bytesPerPixel, picture)) {
            // The type comes from the file's own name: a dot in a folder name is no extension.
            SmartPtr<ReadFile> file;
            Device* device = globalDevice();
            if (device && device->fileNinja) file = device->fileNinja->open(name);
            picture.opened = (bool)file;
            picture.loaded = picture.image.loadFromFile(file.get(), getExtension(removePath(name)), bytesPerPixel);
        }
        if (!picture.loaded && picture.opened)
            printAndLog("Picture %s was not loaded; drawn without it", name.c_str());
        Image& image = picture.image;
        result = createTexture(&image, name);
        if (!mipMaps && result) result->alphaGrid = AlphaGrid::of(image.surface);
        if (image.surface) SDL_FreeSurface(image.surface);
        image.surface = nullptr;
    }
    useMipMaps = saved;
    return result;
}

void Renderer::pushViewPort() {
    ViewPort vp;
    getViewPort(vp.position, vp.size);
    viewportStack.push_back(vp);
}

void Renderer::popViewPort() {
    if (viewportStack.empty()) return;
    ViewPort vp = viewportStack.back();
    viewportStack.pop_back();
    setViewPort(vp.position, vp.size);
}

void Renderer::setViewPortAsRatio(const Vector2<float>& position, const Vector2<float>& size) {
    setViewPort(Vector2<float>(width * position.x, height * position.y),
                Vector2<float>(width * size.x, height * size.y));
}

void Renderer::setViewPortFullWindow() { setViewPort(Vector2<float>(0, 0), Vector2<float>(width, height)); }

void Renderer::addTextureKey(WeakPtr<Texture> texture, const std::string& name) { textures[name] = texture; }

int Renderer::removeTextureKey(const std::string& name) { return (int)textures.erase(name); }

float Renderer::getPixelWidth(float length) {
    Vector2<float> position, size;
    getViewPort(position, size);
    Device* device = globalDevice();
    Vector2<float> fake(device->fakeWidth, device->fakeHeight);
    return size.length() / fake.length() * length;
}

}  // namespace Qor
