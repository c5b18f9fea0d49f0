// The game's 3-D pass: camera (pull-back, zoom, free camera, death glide), sky,
// light, Psycho sky, props, level, ship or explosion, rain, the ship's 3-D
// heads-up items and the campaign's life icons.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "device.h"
#include "draw2d.h"
#include "explodingship.h"
#include "frustum.h"
#include "game.h"
#include "geomhelpers.h"
#include "matrix4.h"
#include "multisound.h"
#include "renderer.h"
#include "resourcelist.h"
#include "spline.h"

namespace {

// Tier index that getDifficultyFromFile returns for the folder lev/Psycho. It must stay equal to
// that folder's place in the tier tables of game_dressing.cpp.
const int PSYCHO = 5;

// Size of a lost life's icon, keyed by the seconds it has left. That time counts down, so the
// curve is run from right to left: size 1 at 1.0 s, a swell to 1.2 at 0.8 s, 0.9 at 0.7 s, then
// down to 0.
const Spline& lifePopCurve() {
    static Spline curve;
    // The curve is static, so the keys go in on the first call; without this test each frame would
    // append them again.
    if (curve.xs.empty()) {
        curve.add(0, 0);
        curve.add(0.7f, 0.9f);
        curve.add(0.8f, 1.2f);
        curve.add(1.0f, 1.0f);
    }
    return curve;
}

}  // namespace

void Game::draw(bool drawHud3D, bool drawLivesNow) {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer) return;
    Qor::Renderer* r = device->renderer;

    // Time left over from the last tick, used to place the ship between ticks. In the other states
    // no ticks consume it, so the ship is shown exactly where its last tick left it.
    const float t = state == STATE_RUNNING ? accumulator : 0;
    glEnable(GL_DEPTH_TEST);
    // Two clocks run from here: step goes on during a pause and drives the death glide and the
    // explosion, while frameStep stops at 0 when paused or resuming and drives the scenery. At
    // speed 2, a frame of 0.02 s gives a step of 0.04.
    const float step = speed * device->frameLength;
    frameStep = (state == STATE_PAUSED || state == STATE_RESUMING) ? 0 : step;
    props.update(frameStep);

    Qor::Vector2<float> p = ship->ship.getPos(t);
    // Camera distance, more negative being further away. While resuming, both the ship's zoom and
    // the pull-back count: zoom 1 and pull-back 0.5 give -4 - 1 - 2 = -7. During READY-GO the zoom
    // is left out, so the same values give -6.
    float z = -4;
    if (state == STATE_RESUMING || state == STATE_RUNNING || died || won) z -= ship->zoom;
    if (state == STATE_RESUMING || state == STATE_READY_GO) z -= cameraPullback * 4;
    // The free camera replaces the ship's position but is added to the distance, so a positive
    // freeCameraZoom moves closer.
    if (state == STATE_PAUSED) {
        p = freeCameraPos;
        z += freeCameraZoom;
    }

    r->pushMatrix(Qor::MODELVIEW);
    // c is the point the camera really looks at. It differs from p after a death, when the glide
    // takes over even from the free camera.
    Qor::Vector2<float> c = p;
    if (died) {
        // The camera glides on from where the ship died, slowing down. A frame
        // longer than the glide (slow machine, fast playback) stops it; an
        // unclamped factor would turn negative and fling the camera away.
        deathPos += deathVel * step;
        deathVel *= std::min(std::max(1 - step, 0.0f), 1.0f);
        c = deathPos;
    }
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(-c.x, -c.y, z)));
    // The listener follows the camera sideways but takes two thirds of its distance beyond 4. With
    // z = -7 the extra shift is 4 + 1 = 5, which leaves it at -2; with z = -4 it ends at 0.
    MultiSound::setCamera(r->getMatrix(Qor::MODELVIEW) *
                          Qor::Matrix4::makeTranslation(Qor::Vector3(0, 0, 4 - (z + 4) / 3)));

    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    // Built after the camera's translation, so its planes and corners are in level coordinates.
    // The sky's texture offsets and the culling below depend on that order.
    Qor::Frustum frustum;
    frustum.createFromClipMatrix(r->getMatrix(Qor::MODELVIEW_PROJECTION));

    if (features.enabled(3)) drawSky(frustum);

    const GLfloat ambient[4] = {0.15f, 0.15f, 0.15f, 1};
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    // The last component 0 makes this a direction, not a point, so the camera's translation does
    // not move the light.
    const GLfloat position[4] = {0.9045340f, 0.3015113f, 0.3015113f, 0};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
    glCullFace(GL_BACK);

    if (getDifficultyFromFile(level.path) == PSYCHO) psychoSkyStep(c, frustum);

    // The sky passes leave their own state behind: lighting may be off and blending on. The solid
    // props, level and ship need it set anew here.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);

    if (features.enabled(5)) props.draw(p, frustum);
    if (features.enabled(2)) {
        // Advanced by frameStep, so the level's animations freeze with a pause, and also while
        // this switch hides the level.
        levelRenderer.animTime += frameStep;
        levelRenderer.draw(&frustum);
    }
    if (features.enabled(1)) {
        if (died) {
            ExplodingShip& explosion = globalExplodingShip();
            explosion.update(ship->gravity, step, soundEnabled);
            explosion.draw();
        } else {
            ship->draw(frameStep, t);
        }
    }
    if (rainOn && features.enabled(6)) {
        // Around the camera: after a win the death position is stale (or unset),
        // and rain centred there would leave the view empty.
        rainStep(c);
        drawRain();
    }

    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    r->popMatrix(Qor::MODELVIEW);

    // Drawn after the pop, so these items are placed without the camera's translation and stay put
    // on the screen.
    if (drawHud3D) ship->drawHUD3D();
    if (drawLivesNow) drawLives();

    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    // The step is used up. Whatever reads frameStep after this pass stands still unless it is set
    // again.
    frameStep = 0;
}

// Fills the whole virtual screen with one rectangle and lets the texture coordinates do the
// scrolling. They come from the frustum's corners at depth -10, so the frustum must already hold
// the camera. A left edge at x = -10.5 gives the coordinate -0.5, half a picture.
void Game::drawSky(Qor::Frustum& frustum) {
    Qor::Device* device = Qor::globalDevice();
    ResourceList* resources = globalResources();
    if (!device || !device->renderer) return;
    Qor::Renderer* r = device->renderer;
    r->pushMatrix(Qor::PROJECTION);
    r->pushMatrix(Qor::MODELVIEW);
    r->setMatrix(Qor::PROJECTION, resources ? resources->ortho
                                            : Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight,
                                                                      -100, 100));
    r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());

    const Qor::Vector3 a = frustum.lowerLeftCorner(-10);
    const Qor::Vector3 b = frustum.upperRightCorner(-10);
    glDisable(GL_LIGHTING);
    // With the depth test off, GL writes no depth either, so the sky cannot hide anything drawn
    // later.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    if (background) background->bind();
    // The picture repeats every 21 level units, as a plane 10 units behind the level.
    drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(device->fakeWidth, device->fakeHeight),
                  Qor::Vector2<float>(a.x / 21, a.y / 21), Qor::Vector2<float>(b.x / 21, b.y / 21));

    r->popMatrix(Qor::PROJECTION);
    r->popMatrix(Qor::MODELVIEW);
    glEnable(GL_DEPTH_TEST);
}

void Game::drawRain() {
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer || rain.empty()) return;
    glLineWidth(device->renderer->getPixelWidth(0.5f));
    float alpha = 0.6f;
    if (state == STATE_PAUSED || state == STATE_RESUMING) alpha = 0.4f;
    else if (state == STATE_FINISHED) alpha = 0.7f;
    glColor4f(0.6f, 0.6f, 0.75f, alpha);
    // Translucent streaks: after a death only the explosion comes before them,
    // and it sets no blending, so the rain sets its own.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Each streak is two consecutive points: start, end.
    static_assert(sizeof(rainParticle) == 6 * sizeof(float), "streaks must pack as two xyz points");
    // Stride 0 means tightly packed points, which the assertion above guarantees. The count below
    // is in points, so 3500 streaks make 7000.
    glVertexPointer(3, GL_FLOAT, 0, rain.data());
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(rain.size() * 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
}

void Game::psychoSkyStep(const Qor::Vector2<float>& centre, const Qor::Frustum& frustum) {
    // The planet's square has transparent corners: it sets its own blending,
    // since what was drawn before (or a fresh context) may leave any other.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    if (planetTexture) planetTexture->bind();
    drawRectangleAtZ(Qor::Vector2<float>(-11, -10), Qor::Vector2<float>(1, 2), -10);

    // Moved before the visibility test, so the ship keeps flying out of view and can come back
    // into it. Its exhaust is updated after the test and waits meanwhile.
    moveBackgroundShip(centre);

    if (!frustum.sphereInFrustum(bgShipPos.x, bgShipPos.y, bgShipPos.z, 1.5f)) return;
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* r = device->renderer;
    r->pushMatrix(Qor::MODELVIEW);
    // glRotatef below acts on GL's current matrix stack, unlike the renderer's calls, which name
    // theirs.
    glMatrixMode(GL_MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(bgShipPos));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(0.3f, 0.3f, 0.3f)));
    // Heading in degrees plus half a turn: heading 0 gives 180, a quarter turn gives 270.
    glRotatef((bgShipAngle + Qor::PI) / Qor::PI * 180.0f, 0, 0, 1);
    bgShipExhaustA.update(frameStep);
    bgShipExhaustB.update(frameStep);
    bgShipExhaustA.draw();
    bgShipExhaustB.draw();
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    if (ResourceList* resources = globalResources()) resources->cometModel.drawFromCard();
    r->popMatrix(Qor::MODELVIEW);
}

void Game::drawLives() {
    Qor::Device* device = Qor::globalDevice();
    if (!device) return;
    // Counts in real frame time, so neither playback speed nor a pause holds up a vanishing icon.
    // erase returns the next element, hence no increment in that branch.
    for (auto it = lostLives.begin(); it != lostLives.end();) {
        *it -= device->frameLength;
        if (*it <= 0) it = lostLives.erase(it);
        else ++it;
    }
    glEnable(GL_LIGHTING);
    // drawLifeShip shrinks the model heavily, which would also change the length of its normals
    // and so falsify the lighting.
    glEnable(GL_RESCALE_NORMAL);
    glColor4f(1, 1, 1, 1);
    const float y = 668;
    for (int i = 0; i < lives; ++i) drawLifeShip(Qor::Vector2<float>(device->fakeWidth - 50 - 70.0f * i, y), 1);
    int j = 0;
    for (float v : lostLives) {
        // Lost lives continue the row to the left of the remaining ones. With 2 lives left, the
        // first lost one sits 50 + 140 = 190 from the right edge.
        const float x = device->fakeWidth - 50 - 70.0f * static_cast<float>(lives + j);
        drawLifeShip(Qor::Vector2<float>(x, y), lifePopCurve().eval(v));
        ++j;
    }
    glDisable(GL_RESCALE_NORMAL);
    glDisable(GL_LIGHTING);
}

void drawLifeShip(const Qor::Vector2<float>& position, float scale) {
    Qor::Device* device = Qor::globalDevice();
    ResourceList* resources = globalResources();
    if (!device || !device->renderer || !resources) return;
    Qor::Renderer* r = device->renderer;
    // Turns the virtual-screen position into a point for the perspective view, as the icon is a
    // real 3-D model.
    const Qor::Vector3 q = resources->orthoToPerspective * Qor::Vector3(position.x, position.y, 0);
    const float s = static_cast<float>(device->getTime()) / 1000.0f;
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(q));
    // Rocks by up to 0.125 radians either way, one full swing taking 2 pi, about 6.3 seconds.
    r->multMatrix(Qor::MODELVIEW,
                  Qor::Matrix4::makeEulerRotation(Qor::Vector3(0, 0.125f * std::sin(s), -Qor::PI / 2)));
    const float k = 0.03f * scale;
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(k, k, k)));
    resources->halfshipModel.drawFromCard();
    r->popMatrix(Qor::MODELVIEW);
}
