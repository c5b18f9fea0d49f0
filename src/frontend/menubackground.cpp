#include "menubackground.h"

#include <GL/gl.h>

#include <vector>

#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "matrix4.h"
#include "renderer.h"
#include "shipmenu.h"

float texture_offset = 0;

namespace {
const float SCROLL_SPEED = 0.02f;  // screen heights per second
const float SCREEN_HEIGHT = 767;
}  // namespace

void advanceTextureOffset(float dt, float aspect) {
    texture_offset += SCROLL_SPEED * dt;
    // A wrap moves u by exactly 1, so a repeating texture shows no seam.
    if (texture_offset > aspect) texture_offset -= aspect;
}

namespace {

// The bound background over the whole virtual screen at the current scroll.
void drawBackgroundRectangle() {
    Qor::Device* device = Qor::globalDevice();
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    const float a = device->fakeAspect;
    const float u = texture_offset / a;
    drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(device->fakeWidth, SCREEN_HEIGHT),
                  Qor::Vector2<float>(u, 0), Qor::Vector2<float>(u + 1, 1 / a));
}

}  // namespace

void drawBackground(float dt) {
    advanceTextureOffset(dt, Qor::globalDevice()->fakeAspect);
    drawBackgroundRectangle();
}

namespace {

// Whether the driver has the second texture unit the one-pass backdrop needs.
bool hasTwoTextureUnits() {
    static const int units = [] {
        GLint n = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &n);
        return (int)n;
    }();
    return units >= 2;
}

// Part of the screen, in virtual-screen units.
struct Piece {
    float x0, y0, x1, y1;
};

// The background and the overlay in one pass over the pieces: the second
// texture unit mixes the overlay over the background by the overlay's alpha,
// the same sum that blending the overlay over the drawn background makes. A
// software renderer then fills those pixels once instead of twice. Each piece
// takes the texture coordinates the whole screen's rectangle gives it.
void drawBackdropInOnePass(const Qor::SmartPtr<Qor::Texture>& background,
                           const Qor::SmartPtr<Qor::Texture>& overlay, const std::vector<Piece>& pieces) {
    Qor::Device* device = Qor::globalDevice();
    const float a = device->fakeAspect;
    const float u = texture_offset / a;
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    frontend::bind(background);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    frontend::bind(overlay);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);

    // The corners and the diagonal of drawRectangle, with both units' uv.
    const float w = device->fakeWidth;
    glBegin(GL_TRIANGLES);
    for (const Piece& p : pieces) {
        const float x[4] = {p.x0, p.x0, p.x1, p.x1}, y[4] = {p.y0, p.y1, p.y1, p.y0};
        for (int k : {0, 2, 1, 2, 0, 3}) {
            const float s = x[k] / w, t = y[k] / SCREEN_HEIGHT;
            glMultiTexCoord2f(GL_TEXTURE0, u + s, t / a);
            glMultiTexCoord2f(GL_TEXTURE1, s, t);
            glVertex3f(x[k], y[k], 0);
        }
    }
    glEnd();

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    frontend::bind(overlay);
}

}  // namespace

void drawMenuBackdrop(const Qor::SmartPtr<Qor::Texture>& background,
                      const Qor::SmartPtr<Qor::Texture>& overlay, float dt) {
    glEnable(GL_TEXTURE_2D);
    if (background && overlay && hasTwoTextureUnits()) {
        advanceTextureOffset(dt, Qor::globalDevice()->fakeAspect);
        drawBackdropInOnePass(background, overlay, {{0, 0, Qor::globalDevice()->fakeWidth, SCREEN_HEIGHT}});
        return;
    }
    frontend::bind(background);
    drawBackground(dt);
    drawMenuOverlay(overlay);
}

void drawMenuOverlay(const Qor::SmartPtr<Qor::Texture>& overlay) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    frontend::bind(overlay);
    drawBlendedLayer(overlay.get(), Qor::Vector2<float>(0, 0),
                     Qor::Vector2<float>(Qor::globalDevice()->fakeWidth, SCREEN_HEIGHT));
}

bool drawMenuBackdropAround(const Qor::SmartPtr<Qor::Texture>& background,
                            const Qor::SmartPtr<Qor::Texture>& overlay, float dt, const int window[4]) {
    Qor::Device* device = Qor::globalDevice();
    if (!background || !overlay || !hasTwoTextureUnits() || device->renderer->width <= 0 ||
        device->renderer->height <= 0)
        return false;
    glEnable(GL_TEXTURE_2D);
    advanceTextureOffset(dt, device->fakeAspect);
    // The window's pixel edges in virtual-screen units, so that the pieces
    // meet it exactly on pixel boundaries.
    const float w = device->fakeWidth;
    const float sx = w / device->renderer->width, sy = device->fakeHeight / device->renderer->height;
    const float x0 = window[0] * sx, x1 = (window[0] + window[2]) * sx;
    const float y0 = window[1] * sy, y1 = (window[1] + window[3]) * sy;
    drawBackdropInOnePass(background, overlay,
                          {{0, 0, w, y0}, {0, y1, w, SCREEN_HEIGHT}, {0, y0, x0, y1}, {x1, y0, w, y1}});
    // Inside the window the background alone, under what is drawn there next.
    glEnable(GL_SCISSOR_TEST);
    glScissor(window[0], window[1], window[2], window[3]);
    frontend::bind(background);
    drawBackgroundRectangle();
    glDisable(GL_SCISSOR_TEST);
    return true;
}

void drawOverlayInside(const Qor::SmartPtr<Qor::Texture>& overlay, const int window[4]) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(window[0], window[1], window[2], window[3]);
    drawMenuOverlay(overlay);
    glDisable(GL_SCISSOR_TEST);
}

int updateMenu(const Qor::Vector2<float>& position, ShipMenu& menu, float dt) {
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW,
                         Qor::Matrix4::makeTranslation(Qor::Vector3(position.x, position.y, 0)));
    const int result = menu.update(dt);
    renderer->popMatrix(Qor::MODELVIEW);
    if (result != -1) menu.snapToSelection = true;
    return result;
}
