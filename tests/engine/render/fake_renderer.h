#pragma once
// A renderer without a window, for the parts of the renderer base class, the
// device and the fonts that need no OpenGL: it records what it was asked to do.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device.h"
#include "fileninja.h"
#include "image.h"
#include "input.h"
#include "renderer.h"

namespace vwtest {

class FakeTexture : public Qor::Texture {
public:
    FakeTexture(Qor::Renderer* r, const std::string& name, bool mipmapped, int bytesPerPixel, int w, int h)
        : Qor::Texture(r, name), mipmapped(mipmapped), bytesPerPixel(bytesPerPixel), w(w), h(h) {}
    void bind() override {}
    bool mipmapped;
    int bytesPerPixel;  // 0 for a texture without image
    int w, h;
};

class FakeRenderer : public Qor::Renderer {
public:
    FakeRenderer(int w = 1024, int h = 768) : Qor::Renderer(w, h) {
        width = (float)w;
        height = (float)h;
        vpSize = Qor::Vector2<float>((float)w, (float)h);
    }
    void swapBuffers() override { ++swaps; }
    void clearScreen(bool, bool, bool) override {}
    using Qor::Renderer::drawPrimitives;
    // Records the positions (and texture coordinates, when the layout has them)
    // in drawing order, following the indices when there are any.
    void drawPrimitives(Qor::PrimitiveType type, void* vertices, const int* layout, void* indices,
                        int indexSize, int count) override {
        lastType = type;
        lastCount = count;
        lastPositions.clear();
        lastUVs.clear();
        const char* base = (const char*)vertices;
        for (int i = 0; i < count; ++i) {
            size_t v = (size_t)i;
            if (indices) {
                if (indexSize == 1)
                    v = ((const uint8_t*)indices)[i];
                else if (indexSize == 2)
                    v = ((const uint16_t*)indices)[i];
                else
                    v = ((const uint32_t*)indices)[i];
            }
            const char* vertex = base + v * (size_t)layout[0];
            lastPositions.push_back(*(const Qor::Vector3*)(vertex + layout[1]));
            if (layout[2] >= 0) lastUVs.push_back(*(const Qor::Vector2<float>*)(vertex + layout[2]));
        }
    }
    Qor::SmartPtr<Qor::Texture> createTexture(Qor::Image* image, const std::string& name) override {
        ++created;
        bool hasImage = image && image->surface;
        Qor::SmartPtr<Qor::Texture> t(Qor::smartNew<FakeTexture>(
            this, name, useMipMaps, hasImage ? image->surface->format->BytesPerPixel : 0,
            hasImage ? image->surface->w : 0, hasImage ? image->surface->h : 0));
        addTextureKey(Qor::WeakPtr<Qor::Texture>(t), name);
        return t;
    }
    Qor::Matrix4 getMatrix(Qor::MatrixType) override { return Qor::Matrix4(); }
    void setMatrix(Qor::MatrixType, const Qor::Matrix4&) override {}
    void multMatrix(Qor::MatrixType, const Qor::Matrix4&) override {}
    void pushMatrix(Qor::MatrixType) override {}
    void popMatrix(Qor::MatrixType) override {}
    void setViewPort(const Qor::Vector2<float>& p, const Qor::Vector2<float>& s) override {
        vpPos = p;
        vpSize = s;
    }
    void getViewPort(Qor::Vector2<float>& p, Qor::Vector2<float>& s) override {
        p = vpPos;
        s = vpSize;
    }
    void resizeVideo(int, int, bool) override {}

    int swaps = 0;
    int created = 0;
    Qor::PrimitiveType lastType = Qor::POINTS;
    int lastCount = -1;
    std::vector<Qor::Vector3> lastPositions;
    std::vector<Qor::Vector2<float>> lastUVs;
    Qor::Vector2<float> vpPos, vpSize;
};

// Input whose keys come from the test; the mouse wheel still comes from the
// device's event pump through the real fill.
class ScriptedInput : public Qor::Input {
public:
    void fillCurrentState() override {
        Qor::Input::fillCurrentState();
        for (int k : held) currentState[k] = 1;
    }
    std::vector<int> held;
};

// A device made by hand (no window): fake renderer, scripted input, an empty
// file system. It becomes the global device while it lives.
struct HeadlessDevice {
    Qor::SmartPtr<Qor::Device> device;
    FakeRenderer* renderer;
    ScriptedInput* input;

    HeadlessDevice() : device(Qor::smartNew<Qor::Device>()) {
        renderer = new FakeRenderer();
        input = new ScriptedInput();
        device->renderer = renderer;
        device->input = input;
        device->fileNinja = new Qor::FileNinja();
        Qor::g_device = device.get();
    }
    ~HeadlessDevice() {
        device = nullptr;
        Qor::g_device = nullptr;
    }
    // Mounts a folder as a directory package (a temporary folder's name has a dot).
    void mount(const std::string& dir) { device->fileNinja->addSearchPath(dir + "/", "_directory"); }
};

}  // namespace vwtest
