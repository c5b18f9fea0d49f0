// Drawing of the ship in the game's 3-D camera: the banking model, the bubble,
// the beam and the particle effects. Needs a GL context and the loaded
// resource list.
#include <GL/gl.h>

#include "device.h"
#include "draw2d.h"
#include "geomhelpers.h"
#include "playerrenderable.h"
#include "renderer.h"
#include "resourcelist.h"

namespace {

constexpr float kRadToDeg = 180.0f / Qor::PI;
constexpr float kBankDivisor = 2.2f;  // bankAngle 1 rolls the model by 1 / 2.2 rad
constexpr float kBeamWidth = 1.9f;    // virtual-screen units

}  // namespace

void PlayerRenderable::draw(float dt, float leftover) {
    updateBankAngle(dt);

    glEnable(GL_DEPTH_TEST);
    FastLightning::updateRandVars(dt);
    for (FastLightning& bolt : beamBolts) bolt.updateDrawCache();

    const ShipPose at = pose(leftover);

    // The model: turned to the heading, rolled by the bank.
    glEnable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(at.p.x, at.p.y, 0);
    glRotatef(at.h * kRadToDeg, 0, 0, 1);
    glRotatef(bankAngle / kBankDivisor * kRadToDeg, 1, 0, 0);
    if (ResourceList* resources = globalResources()) resources->halfshipModel.drawFromCard();
    glPopMatrix();
    glDisable(GL_LIGHTING);

    drawShield(dt, leftover);

    glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
    beamSegments(at, leftover, segments);
    for (const BeamSegment& s : segments) drawGrapple(s.from, s.to, s.mask);

    glColor4f(1, 1, 1, 1);
    updateEffects(dt, at);
    thruster.draw();
    burstParticles.draw();
    sparkParticles.draw();
}

void PlayerRenderable::drawShield(float dt, float leftover) {
    const ShieldLook look = updateShield(dt);
    glColor4f(look.color.x, look.color.y, look.color.z, look.alpha);

    const Qor::Vector2<float> p = ship.getPos(leftover);
    const float r = getRadius();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    if (shieldTexture) shieldTexture->bind();
    drawRectangle(Qor::Vector2<float>(p.x - r, p.y - r), Qor::Vector2<float>(p.x + r, p.y + r));
    glEnable(GL_DEPTH_TEST);
}

void PlayerRenderable::drawGrapple(const Qor::Vector2<float>& from, const Qor::Vector2<float>& to, int mask) {
    Qor::Device* device = Qor::globalDevice();
    if (device && device->renderer) glLineWidth(device->renderer->getPixelWidth(kBeamWidth));
    const Qor::Vector3 a(from.x, from.y, 0);
    const Qor::Vector3 b(to.x, to.y, 0);
    // The mask picks the end each bolt's pattern starts from.
    for (size_t i = 0; i < beamBolts.size(); ++i) {
        if (mask & (1 << i))
            beamBolts[i].draw(b, a);
        else
            beamBolts[i].draw(a, b);
    }
}
