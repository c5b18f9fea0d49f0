// The ship's heads-up display: the health gauge in the 2-D overlay, and the
// power-up column and coin counter in the 3-D pass. Needs a GL context.
#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "device.h"
#include "draw2d.h"
#include "playerrenderable.h"
#include "shiphud.h"

void PlayerRenderable::drawHUD(float dt, float leftover) {
    (void)leftover;
    Qor::Device* device = Qor::globalDevice();
    updateHealthDisplay(dt, device ? device->frameLength : 0);

    const Qor::Vector2<float> min(shiphud::FRAME_LEFT, shiphud::FRAME_BOTTOM);
    const Qor::Vector2<float> max(shiphud::FRAME_RIGHT, shiphud::FRAME_TOP);

    // The frame has see-through parts and the bars are translucent.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    if (healthBarTexture) healthBarTexture->bind();
    drawRectangle(min, max);

    const float h1 = displayedHealth < 1 ? displayedHealth : 1;
    const float h2 = displayedHealth - 1 > 0 ? displayedHealth - 1 : 0;

    // Bar 1 crawls upwards; bar 2 (Mega Health) stands still over it.
    if (healthTexture1) healthTexture1->bind();
    glColor4f(1, 1, 1, shiphud::BAR_ALPHA);
    drawTexHealthBar(min, max, h1, shiphud::BAR1_LOW, shiphud::BAR1_HIGH, -healthPhase);

    if (healthTexture2) healthTexture2->bind();
    glColor4f(1, 1, 1, shiphud::BAR_ALPHA);
    drawTexHealthBar(min, max, h2, shiphud::BAR2_LOW, shiphud::BAR2_HIGH, 0);

    glColor4f(1, 1, 1, 1);
}

void PlayerRenderable::drawTexHealthBar(const Qor::Vector2<float>& min, const Qor::Vector2<float>& max,
                                        float fraction, float texLow, float texHigh, float texOffset) {
    shiphud::BarQuad q;
    if (!shiphud::barQuad(min, max, fraction, texLow, texHigh, texOffset, q)) return;
    drawRectangle(q.min, q.max, q.uvMin, q.uvMax);
}

void PlayerRenderable::drawHUD3D() {
    powerupMan.draw3D();

    Qor::Device* device = Qor::globalDevice();
    const int coins = updateCoinCounter(device ? device->frameLength : 0);
    char caption[16] = "";
    if (coins > 0) std::snprintf(caption, sizeof caption, "%d", coins);
    const float time = device ? static_cast<float>(device->getTime()) / 1000.0f : 0;
    drawOverlayObject(2, Qor::Vector2<float>(shiphud::COIN_X, shiphud::COIN_Y), coinScale * 0.05f, time,
                      caption);
}
