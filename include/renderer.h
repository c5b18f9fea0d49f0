#pragma once
// The drawing interface everything draws through (globalDevice()->renderer). The
// base class holds what does not depend on the graphics library: the cache of
// named textures, the forced bytes per pixel of some textures, the viewport stack
// and helpers, and the typed drawPrimitives front ends.
#include <map>
#include <string>
#include <vector>

#include "matrix4.h"
#include "smartptr.h"
#include "texture.h"
#include "vector2.h"
#include "vector3.h"
#include "vertex.h"

namespace Qor {

class Image;
class PicturePrefetch;

enum PrimitiveType { POINTS = 0, LINES = 1, TRIANGLES = 2, QUAD_STRIP = 3 };

// MODELVIEW_PROJECTION (projection x modelview) is only accepted by getMatrix.
enum MatrixType { MODELVIEW = 0, PROJECTION = 1, MODELVIEW_PROJECTION = 2 };

// Pixels from the window's bottom-left corner.
struct ViewPort {
    Vector2<float> position;
    Vector2<float> size;
};

// Program-wide stack used by pushViewPort/popViewPort.
extern std::vector<ViewPort> viewportStack;

class Renderer {
public:
    // The implementation sets width and height once the video mode is known.
    Renderer(int width, int height);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual void swapBuffers() = 0;
    // Releases the maps; deletes no texture (every texture must be gone first).
    virtual ~Renderer();
    virtual void clearScreen(bool color, bool depth, bool stencil) = 0;
    // One triangle at position, position + (1, 1, 0), position + (-1, 1, 0);
    // `size` has no effect.
    virtual void drawTestCube(const Vector3& position, float size);
    virtual void drawXYCircle(float radius);
    // `count` vertices (indices null) or `count` indices of indexSize bytes (1, 2
    // or 4); layout is a getProps() descriptor.
    virtual void drawPrimitives(PrimitiveType type, void* vertices, const int* layout, void* indices,
                                int indexSize, int count) = 0;
    // Uploads an image (null or without surface: a texture without image) and
    // registers it in the cache under `name`.
    virtual SmartPtr<Texture> createTexture(Image* image, const std::string& name) = 0;
    // Cached loads by name, with and without mip-maps. A missing or undecodable
    // file still yields a (blank) texture, cached like any other.
    virtual SmartPtr<Texture> getTexture(const std::string& name);
    virtual SmartPtr<Texture> getTextureNoMipMaps(const std::string& name);
    virtual Matrix4 getMatrix(MatrixType type) = 0;
    virtual void setMatrix(MatrixType type, const Matrix4& m) = 0;
    virtual void multMatrix(MatrixType type, const Matrix4& m) = 0;
    virtual void pushMatrix(MatrixType type) = 0;
    virtual void popMatrix(MatrixType type) = 0;
    virtual void pushViewPort();
    // An empty stack leaves the viewport unchanged.
    virtual void popViewPort();
    virtual void setViewPort(const Vector2<float>& position, const Vector2<float>& size) = 0;
    // Fractions of the window.
    virtual void setViewPortAsRatio(const Vector2<float>& position, const Vector2<float>& size);
    virtual void setViewPortFullWindow();
    virtual void getViewPort(Vector2<float>& position, Vector2<float>& size) = 0;
    virtual void resizeVideo(int width, int height, bool fullscreen) = 0;

    template <class V>
    void drawPrimitives(PrimitiveType type, V* vertices, int count) {
        drawPrimitives(type, vertices, V::getProps(), nullptr, 0, count);
    }
    template <class V, class I>
    void drawPrimitives(PrimitiveType type, V* vertices, I* indices, int count) {
        drawPrimitives(type, vertices, V::getProps(), indices, (int)sizeof(I), count);
    }

    // Inserts or replaces the cache entry for `name`.
    void addTextureKey(WeakPtr<Texture> texture, const std::string& name);
    // Erases the entry; returns how many were erased (0 or 1).
    int removeTextureKey(const std::string& name);
    // Pixels covered by `length` virtual-screen units in the current viewport
    // (ratio of the diagonals); used for line widths.
    float getPixelWidth(float length);

    std::map<std::string, WeakPtr<Texture>> textures;
    bool useMipMaps = true;
    float width = 0;
    float height = 0;
    // Bytes per pixel forced for a texture name at load (1, 2, 3 or 4).
    std::map<std::string, int> textureBytesPerPixel;
    // While set, loads take the pictures it has decoded ahead (start-up).
    PicturePrefetch* prefetch = nullptr;

private:
    SmartPtr<Texture> loadCached(const std::string& name, bool mipMaps);
};

}  // namespace Qor
