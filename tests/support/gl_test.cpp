/*
 * Opens a double-buffered SDL window with a GL context for each test, clears it to opaque black
 * and reads pixels back for checks. SetUp loads the software driver before SDL starts and TearDown
 * quits SDL, so the read-back methods work only between the two.
 */
#include "gl_test.h"

#include <SDL.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <cstdlib>

#include "software_gl_driver.h"

namespace vwtest {

void pinSoftwareGLDriver() {
    static bool pinned = false;
    if (pinned || !getenv("DISPLAY")) return;
    // An empty path is skipped, and the bare name is left to the loader's search. RTLD_NODELETE
    // keeps the library mapped even after its users close it.
    for (const char* p : {softwareGLDriver(), "swrast_dri.so"})
        if (*p && dlopen(p, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) {
            pinned = true;
            return;
        }
}

void GLTest::SetUp() {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X server (run under xvfb-run)";
    pinSoftwareGLDriver();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL applies these attributes when it creates the context, so they must precede
    // SDL_SetVideoMode.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    ASSERT_NE(SDL_SetVideoMode(width_, height_, 0, SDL_OPENGL), nullptr) << SDL_GetError();
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GLTest::TearDown() {
    SDL_Quit();
}

std::vector<uint8_t> GLTest::pixel(int x, int y) const {
    std::vector<uint8_t> p(4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

std::vector<uint8_t> GLTest::readPixels() const {
    std::vector<uint8_t> p((size_t)width_ * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

}  // namespace vwtest
