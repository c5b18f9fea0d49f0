#pragma once
// The OpenGL implementation of Qor::Renderer. Its constructor starts SDL, opens
// the audio device and the OpenGL window (with the 640x480 fallback); it draws
// from client-side vertex arrays, uploads textures (mip-maps and anisotropic
// filtering where the driver offers them) and can change the video mode at run
// time, rebuilding every texture when the context was lost.
#include <list>
#include <set>
#include <string>

#include "renderer.h"

namespace Qor {

class TextureOpenGL;

class RendererOpenGL : public Renderer {
public:
    // Start-up; ends the process when SDL or every video mode fails.
    RendererOpenGL(int width, int height, bool fullscreen);
    // Shuts SDL down (video, audio, everything); the textures are not deleted.
    ~RendererOpenGL() override;

    void swapBuffers() override;
    void clearScreen(bool color, bool depth, bool stencil) override;
    void drawXYCircle(float radius) override;
    using Renderer::drawPrimitives;
    void drawPrimitives(PrimitiveType type, void* vertices, const int* layout, void* indices, int indexSize,
                        int count) override;
    SmartPtr<Texture> createTexture(Image* image, const std::string& name) override;
    // Low-level upload into texture `id` (a new name when generateId); pixels rows
    // follow the current unpack alignment. Returns the name used.
    unsigned int createTexture(unsigned int id, int width, int height, int format, bool mipmapped,
                               void* pixels, bool generateId);
    Matrix4 getMatrix(MatrixType type) override;
    void setMatrix(MatrixType type, const Matrix4& m) override;
    void multMatrix(MatrixType type, const Matrix4& m) override;
    void pushMatrix(MatrixType type) override;
    void popMatrix(MatrixType type) override;
    void setViewPort(const Vector2<float>& position, const Vector2<float>& size) override;
    void getViewPort(Vector2<float>& position, Vector2<float>& size) override;
    void resizeVideo(int width, int height, bool fullscreen) override;

    // Anisotropy for mip-mapped textures: below 2 means off; capped at the
    // driver's maximum. Does nothing when the driver's maximum is below 2.
    void setAnisotropy(float value);
    // `name` is one of the words of the OpenGL extension string.
    static bool checkExtension(const std::string& name);
    // Extensions that checkExtension reports absent although the driver has them,
    // so tests can take the paths of drivers without them.
    static std::set<std::string> hiddenExtensions;

    // Context-loss steps: read every texture's level 0 back into memory, and
    // upload the saved copies under new names.
    void cacheTextures();
    void restoreTextures();
    void deleteCachedTextures();
    // After a mode change that recreated the context (every texture and vertex
    // buffer is gone): anisotropy limits again, the saved textures, every model.
    void recoverLostContext();

    std::list<TextureOpenGL*> textureList;
    float maxAnisotropy = 0;
    float anisotropy = 0;

private:
    void queryMaxAnisotropy();
    // Draws in the size the window really has (the asked size when SDL has no
    // surface): viewport, the device's fake size and this renderer's size.
    void useWindowSize(int width, int height);
    bool audioOpened = false;
};

// Shading, clear values, depth test, hints, colour material and lighting model
// applied after every successful video-mode set.
void initOpenGLState();

}  // namespace Qor
