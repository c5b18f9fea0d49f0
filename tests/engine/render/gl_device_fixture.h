#pragma once
// The renderer's tests on the real device (see gl_device_test.h) with the test
// data folder mounted, drawing in window pixels; helpers to make and read back
// textures.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_device_test.h"
#include "image.h"
#include "matrix4.h"
#include "textureopengl.h"
#include "utils.h"

namespace vwtest {

class DeviceGLTest : public GLDeviceTest {
protected:
    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        device->fileNinja->addSearchPath(std::string(VW_TEST_DATA_DIR) + "/data/", "_directory");
        ortho2D();
    }

    // Window pixels as drawing units, y up; black background; no depth test.
    void ortho2D() {
        int w = (int)r->width, h = (int)r->height;
        r->setMatrix(Qor::PROJECTION, Qor::Matrix4::makeOrtho(0, (float)w, 0, (float)h, -1, 1));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 0);
        r->clearScreen(true, true, false);
        glColor4f(1, 1, 1, 1);
    }

    static bool lit(int x, int y) {
        std::vector<int> p = pixel(x, y);
        return p[0] + p[1] + p[2] > 100;
    }
    // Some pixel within `radius` of (x, y) is lit: line rasterisation may land on
    // either neighbour of an exact pixel edge.
    static bool litNear(int x, int y, int radius = 1) {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (lit(x + dx, y + dy)) return true;
        return false;
    }

    // A texture from tightly packed rows (bottom row first) of 1 to 4 bytes per
    // pixel, uploaded from an SDL surface with SDL's own padded rows.
    Qor::SmartPtr<Qor::Texture> textureFromBytes(const std::string& name, int bpp, int w, int h,
                                                 const std::vector<unsigned char>& bytes, bool mipmapped) {
        SDL_Surface* s = makeSurface(bpp, w, h, bytes);
        Qor::Image image;
        image.surface = s;
        bool saved = r->useMipMaps;
        r->useMipMaps = mipmapped;
        Qor::SmartPtr<Qor::Texture> t = r->createTexture(&image, name);
        r->useMipMaps = saved;
        SDL_FreeSurface(s);
        return t;
    }
    static SDL_Surface* makeSurface(int bpp, int w, int h, const std::vector<unsigned char>& bytes) {
        Uint32 rm = 0xFF, gm = 0xFF, bm = 0xFF, am = 0;
        if (bpp == 2) {
            am = 0xFF00;
        } else if (bpp == 3) {
            gm = 0xFF00;
            bm = 0xFF0000;
        } else if (bpp == 4) {
            gm = 0xFF00;
            bm = 0xFF0000;
            am = 0xFF000000;
        }
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp * 8, rm, gm, bm, am);
        for (int y = 0; y < h; ++y)
            std::memcpy((unsigned char*)s->pixels + y * s->pitch, &bytes[(size_t)y * w * bpp],
                        (size_t)w * bpp);
        return s;
    }
    // Level 0 of a texture, tightly packed.
    static std::vector<unsigned char> readTexture(Qor::TextureOpenGL* t) {
        glBindTexture(GL_TEXTURE_2D, t->glId);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<unsigned char> out((size_t)w * h * Qor::TextureOpenGL::bytesPerPixel(t->format));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, (GLenum)t->format, GL_UNSIGNED_BYTE, out.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return out;
    }
};

}  // namespace vwtest
