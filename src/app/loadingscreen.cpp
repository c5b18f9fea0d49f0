/*
 * Draws the loading sequence with immediate OpenGL calls and paces it with SDL's millisecond
 * clock. begin must come first, since it loads the picture that step and end draw and sets the
 * time from which end measures the minimum stay. The progress bar keeps its own clock in a
 * variable shared by all callers.
 */
#include "loadingscreen.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include "device.h"
#include "draw2d.h"
#include "matrix4.h"
#include "renderer.h"
#include "resourcelist.h"

namespace {
uint32_t timeSinceLastUpdate = 0;

Qor::Renderer* renderer() { return Qor::globalDevice()->renderer; }

void set2D() {
    renderer()->setMatrix(Qor::PROJECTION, globalResources()->ortho);
    renderer()->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
    glDisable(GL_DEPTH_TEST);
}
}  // namespace

void drawProgressBar(float lastLitBox, float boxCount, float brightness) {
    const float w = Qor::globalDevice()->fakeWidth;
    for (int i = 0; i < boxCount; ++i) {
        if (i <= lastLitBox)
            glColor3f(brightness, 0.3f * brightness, 0.3f * brightness);
        else
            glColor3f(0.4f * brightness, 0, 0);
        // With ten boxes the centres run from w - 310 for box 0 to w - 40 for box 9.
        const float x = w - 10 - 30 * boxCount + 30 * i;
        drawRectangle(Qor::Vector2<float>(x - 5, 25), Qor::Vector2<float>(x + 5, 35));
    }
    while (SDL_GetTicks() - timeSinceLastUpdate < 80) SDL_Delay(1);
    // The wait comes before the caller's swapBuffers, so it also holds back the fade-out, whose
    // frames are at least 80 ms apart in spite of the 16 ms delay there.
    timeSinceLastUpdate = SDL_GetTicks();
}

void LoadingScreen::drawIntro(float red) {
    // The picture is shown through its red channel only.
    glColor3f(red, 0, 0);
    glEnable(GL_TEXTURE_2D);
    intro->bind();
    drawFullScreenRectangle();
    glDisable(GL_TEXTURE_2D);
}

void LoadingScreen::begin() {
    SDL_WM_SetCaption("Vaultwing Loading...", nullptr);
    SDL_PumpEvents();
    set2D();
    intro = renderer()->getTextureNoMipMaps("media/textures/Brimelintro.png");
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        // The fade follows elapsed time, not a frame count: 300 ms in, t is 0.25, however slow the
        // drawing is.
        const float t = (SDL_GetTicks() - start) / (float)FADE_IN_MS;
        if (t >= 1) break;
        drawIntro(t);
        renderer()->swapBuffers();
        SDL_Delay(16);
    }
    loadingStart = SDL_GetTicks();
}

bool LoadingScreen::step(int k) {
    SDL_Event e;
    bool quit = false;
    // The queue is emptied even after a quit is seen; other events are dropped.
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) quit = true;
    if (quit) return false;
    drawIntro(1);
    drawProgressBar((float)k, NUM_STEPS, 1.0f);
    renderer()->swapBuffers();
    return true;
}

void LoadingScreen::end() {
    while (SDL_GetTicks() - loadingStart <= MINIMUM_MS - 1) SDL_Delay(10);
    set2D();
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        const float t = (SDL_GetTicks() - start) / (float)FADE_OUT_MS;
        if (t >= 1) break;
        const float b = 1 - t;
        drawIntro(b);
        drawProgressBar(NUM_STEPS, NUM_STEPS, b);
        renderer()->swapBuffers();
        SDL_Delay(16);
    }
    intro = Qor::SmartPtr<Qor::Texture>();
}
