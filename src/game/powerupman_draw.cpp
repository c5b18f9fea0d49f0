// The power-up column of the heads-up display and the overlay model helper.
// Needs a GL context and the loaded resource list; the timers in
// powerupman.cpp do not.
#include <GL/gl.h>

#include <cstdio>

#include "bitmapfont.h"
#include "device.h"
#include "draw2d.h"
#include "levelrenderer.h"
#include "matrix4.h"
#include "powerupman.h"
#include "resourcelist.h"

namespace {
constexpr float kSlot = 70.0f;        // overlay units between power-up rows
constexpr float kColumnX = 50.0f;
constexpr float kColumnTop = 440.0f;
constexpr float kCaptionScale = 0.0002f;
}  // namespace

void drawOverlayObject(int type, const Qor::Vector2<float>& screenPos, float scale, float time,
                       const std::string& caption) {
    ResourceList* res = globalResources();
    if (!res) return;
    // The overlay point in view space, so the model sits under that screen spot.
    const Qor::Vector3 p = res->orthoToPerspective * Qor::Vector3(screenPos.x, screenPos.y, 0);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(p.x, p.y, p.z);
    glScalef(scale, scale, scale);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    LevelRenderer::drawObjectModel(type, time, false);
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    glPopMatrix();

    glColor4f(1, 1, 1, 1);
    glDisable(GL_DEPTH_TEST);
    Qor::BitmapFont* font = res->basicFont.get();
    if (font) {
        glPushMatrix();
        glTranslatef(p.x, p.y, p.z);
        glScalef(kCaptionScale, kCaptionScale, kCaptionScale);
        const float w = font->advance(caption);
        const float h = font->charset.lineHeight;
        renderShadowFont(font, caption, Qor::Vector2<float>(3, -3), Qor::Vector3(-w / 2, -h / 2, 0));
        glPopMatrix();
    }
    glEnable(GL_DEPTH_TEST);
}

void PowerupMan::draw3D() {
    glDisable(GL_LIGHT1);
    glEnable(GL_LIGHT0);
    float d = 0;
    int slot = 0;
    for (const Powerup& p : powerups) {
        if (p.timeLeft <= 0) {
            // An expired record's slot closes over its removal delay.
            d -= (p.timeLeft / -REMOVAL_DELAY) * kSlot;
        } else {
            const float s = p.age < 0.5f ? 2 * p.age : p.getAlpha();
            char caption[16];
            std::snprintf(caption, sizeof caption, "%d", static_cast<int>(p.timeLeft));
            glColor4f(1, 1, 1, 1);
            const Qor::Device* device = Qor::globalDevice();
            const float time = slot * 30 + (device ? device->getTime() / 1000.0f : 0.0f);
            drawOverlayObject(p.type, Qor::Vector2<float>(kColumnX, kColumnTop - d), s * 0.05f, time, caption);
        }
        d += kSlot;
        ++slot;
    }
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
}
