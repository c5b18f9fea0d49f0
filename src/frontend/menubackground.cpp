#include "menubackground.h"

#include <GL/gl.h>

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

void drawBackground(float dt) {
    Qor::Device* device = Qor::globalDevice();
    glDisable(GL_BLEND);
    const float a = device->fakeAspect;
    advanceTextureOffset(dt, a);
    glColor4f(1, 1, 1, 1);
    const float u = texture_offset / a;
    drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(device->fakeWidth, SCREEN_HEIGHT),
                  Qor::Vector2<float>(u, 0), Qor::Vector2<float>(u + 1, 1 / a));
}

void drawMenuBackdrop(const Qor::SmartPtr<Qor::Texture>& background,
                      const Qor::SmartPtr<Qor::Texture>& overlay, float dt) {
    glEnable(GL_TEXTURE_2D);
    frontend::bind(background);
    drawBackground(dt);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    frontend::bind(overlay);
    drawBlendedLayer(overlay.get(), Qor::Vector2<float>(0, 0),
                     Qor::Vector2<float>(Qor::globalDevice()->fakeWidth, SCREEN_HEIGHT));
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
