// The animated model of one level object type, shared by the level view and
// the ship's power-up display.
#include <GL/gl.h>

#include <cmath>

#include "device.h"
#include "draw2d.h"
#include "geomhelpers.h"
#include "levelmodels.h"
#include "levelrenderer.h"
#include "matrix4.h"
#include "renderer.h"

namespace {

// Takes angles in radians. OpenGL reads a matrix column by column, hence the transpose.
void rotate(float x, float y, float z) {
    glMultMatrixf(Qor::Matrix4::makeEulerRotation(Qor::Vector3(x, y, z)).transpose().m);
}

// A model that was not registered is skipped without a trace.
void drawFast(Qor::BasicModel* model) {
    if (model) model->drawFromCardFast();
}

// The blinking light of the exit and the start: dark while coins remain.
void drawExitLight(const LevelModels* models, float phase, bool coinsRemain) {
    glDisable(GL_TEXTURE_2D);
    // The light is red in the second half of each half unit of phase: 0.3 gives 0.6 and is lit,
    // 0.1 gives 0.2 and is dark.
    if (!coinsRemain && 2 * std::fmod(phase, 0.5f) > 0.5f)
        glColor3f(1, 0.2f, 0.2f);
    else
        glColor3f(0, 0, 0);
    if (models && models->exitBlinkers) models->exitBlinkers->drawNoMaterial();
}

// Draws the same model twice with its texture shifted differently. The shifts go into the texture
// matrix, which must be the identity on entry and is set back to it at the end.
void drawPlasma(Qor::BasicModel* plasma, float phase) {
    if (!plasma) return;
    float c = 0.5f * std::cos(2 * phase), s = 0.5f * std::sin(2 * phase);
    glMatrixMode(GL_TEXTURE);
    glTranslatef(c, s, 0);
    // The previous call left alpha at 0.6, so the opaque first layer has to set it again.
    plasma->alpha = 1.0f;
    plasma->drawFromCard();
    // A second, additive layer sliding the other way makes the plasma swirl.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Translations add up, so -c and -s first undo the circling shift of the first layer. What
    // remains is a steady slide of 0.16 and 0.2 per unit of phase.
    glTranslatef(-c + 0.16f * phase, -s + 0.2f * phase, 0);
    plasma->alpha = 0.6f;
    plasma->draw();
    glDisable(GL_BLEND);
    // The blend function outlives this call, and LevelRenderer::draw enables blending without
    // choosing one, so the additive mode must not be left behind.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Draws every bolt from four points to one shared tip, 16 strips for the four bolts. The caches
// must have been rebuilt first, which drawObjectModel does.
void drawArcs() {
    static const Qor::Vector3 from[4] = {
        Qor::Vector3(-0.087433f, 0.075781f, -0.040010f), Qor::Vector3(0.031581f, 0.074912f, -0.084867f),
        Qor::Vector3(0.087433f, 0.075781f, 0.040010f), Qor::Vector3(-0.031581f, 0.074912f, 0.084867f)};
    static const Qor::Vector3 tip(0.00233f, 0.14445f, 0);
    glDisable(GL_TEXTURE_2D);
    Qor::Device* device = Qor::globalDevice();
    glLineWidth(device && device->renderer ? device->renderer->getPixelWidth(1) : 1.0f);
    glColor3f(1, 1, 1);
    for (const FastLightning& bolt : LevelRenderer::ultralong_lightning)
        for (const auto& f : from) bolt.draw(f, tip);
}

}  // namespace

// Draws at the origin of the current matrix; the caller has already moved to the object. The
// matrix and the lighting switch are handed back as they were, and the colour is left white.
void LevelRenderer::drawObjectModel(int type, float phase, bool coinsRemain) {
    // Done once, because setSubdivs picks a new random start and repeating it would make the bolts
    // jump from frame to frame.
    static bool boltsReady = false;
    if (!boltsReady) {
        for (FastLightning& bolt : ultralong_lightning) bolt.setSubdivs(3);
        boltsReady = true;
    }
    for (FastLightning& bolt : ultralong_lightning) bolt.updateDrawCache();

    const LevelModels* models = levelModels();
    // Stands in when nothing is registered: its model pointers are null, so the drawing helpers
    // below skip them.
    const LevelModels none;
    const LevelModels& m = models ? *models : none;
    const bool lightingWasOn = glIsEnabled(GL_LIGHTING);
    bool lightingOff = false;
    bool drewOutsideFastPath = false;
    const float f = phase;

    glPushMatrix();
    if (type == 3) {
        rotate(0, 0, 1.7f * f);
    } else if (type == 9) {
        // The later rotation acts on the model first, so it spins about its own axis and that
        // spinning model is then rocked.
        rotate(0.2f * std::sin(2 * f), 0.2f * std::sin(1.4f * f), 0);
        rotate(0, 0, 1.7f * f);
    } else if (type >= 13 && type <= 16) {
        // Types 13 to 16 point a quarter turn clockwise from one to the next: 0, -90, -180 and
        // -270 degrees. The turn about x that follows happens in the arrow's own frame.
        rotate(0, 0, -(type - 13) * Qor::PI / 2);
        rotate(1.7f * f, 0.2f * std::sin(f), 0);
    } else {
        // Lowered before the rocking is applied, so the shift stays vertical while the model
        // tilts.
        if (type == 10) glTranslatef(0, -0.04f, 0);
        rotate(0.4f * std::sin(2 * f), 0.6f * std::sin(1.4f * f), 0);
    }

    switch (type) {
        case 1:
        case 4:
            drawFast(type == 1 ? m.exit : m.start);
            drawExitLight(&m, f, coinsRemain);
            drewOutsideFastPath = true;
            break;
        case 2:
            drawFast(m.coin);
            break;
        case 3:
            drawFast(m.killer);
            break;
        case 5:
            glDisable(GL_LIGHTING);
            lightingOff = true;
            drawFast(m.megaHealth);
            drawPlasma(m.megaHealthPlasma, f);
            drewOutsideFastPath = true;
            break;
        case 8:
            drawFast(m.muffin);
            break;
        case 9:
            drawFast(m.propeller);
            break;
        case 10:
            glDisable(GL_LIGHTING);
            lightingOff = true;
            drawArcs();
            // Only the arcs are unlit, so lighting returns before the model is drawn. Clearing the
            // flag tells the code at the end that nothing is left to restore.
            if (lightingWasOn) glEnable(GL_LIGHTING);
            lightingOff = false;
            drawFast(m.ultralong);
            drewOutsideFastPath = true;
            break;
        case 11:
            drawFast(m.shield);
            break;
        case 12:
            drawFast(m.zoomout);
            break;
        case 13:
        case 14:
        case 15:
        case 16:
            drawFast(m.arrow);
            break;
        case 17:
            drawFast(m.noGrav);
            break;
        default:
            // Black holes, white holes and unused objects have no model.
            Qor::BasicModel::disableAllStates();
            glDisable(GL_TEXTURE_2D);
            glColor3f(1, 1, 1);
            drawWireRectangle(Qor::Vector2<float>(-0.1f, -0.1f), Qor::Vector2<float>(0.1f, 0.1f));
            break;
    }

    // Lighting comes back only if the caller had it on.
    if (lightingOff && lightingWasOn) glEnable(GL_LIGHTING);
    glPopMatrix();
    // The light, plasma and arcs changed state behind the fast path's back.
    if (drewOutsideFastPath) Qor::BasicModel::lastDrawnModelID = -1;
    // The exit light may have left red or black as the current colour, which would tint whatever
    // is drawn next.
    glColor3f(1, 1, 1);
}
