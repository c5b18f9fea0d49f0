/*
 * Animates, lays out and draws the props of one scenery tile. A layout picks each prop's model,
 * angles, position and spin at random; updates then move the props and wrap them at the tile's
 * edges. Drawing looks the stored model index up in the shared model table and places each prop
 * relative to the tile centre it is given.
 */
#include "proppatch.h"

#include <GL/gl.h>

#include <cmath>

#include "levelmodels.h"
#include "matrix4.h"
#include "qrandom.h"

namespace {

float unit() { return (float)Qor::qrand() / 32767.0f; }

// Uniform in [-half, half].
float spread(float full) { return (unit() - 0.5f) * full; }

// Shifts by one full width at most: with full = 10, 5.5 becomes -4.5. A single step must therefore
// stay shorter than the tile.
void wrapOnce(float& v, float full) {
    if (v > full / 2)
        v -= full;
    else if (v < -full / 2)
        v += full;
}

}  // namespace

// A negative count gives an empty tile.
PropPatch::PropPatch(const Qor::Vector3& size, float z, int count)
    : RepeatablePatch(size, z), props(count > 0 ? count : 0) {}

// Only x and y wrap; the drift that resetProps hands out has no z part.
void PropPatch::update(float dt) {
    for (auto& p : props) {
        p.pos += p.vel * dt;
        p.rot += p.angvel * dt;
        wrapOnce(p.pos.x, size.x);
        wrapOnce(p.pos.y, size.y);
    }
}

void PropPatch::resetProps(int kind) {
    const LevelModels* models = levelModels();
    // Without loaded models the default value of a fresh LevelModels stands in, so a layout can
    // still be made.
    int firstSpecial = models ? models->firstSpecialProp : LevelModels().firstSpecialProp;
    int ordinary = kind == 4 ? 5 : 4;
    for (size_t i = 0; i < props.size(); ++i) {
        Prop& p = props[i];
        int r = Qor::qrand();
        // About one prop in thirty becomes the special model and gets a sideways drift.
        if (r % 30 == 0) {
            p.model = specialModel;
            float vx = unit() - 0.5f;
            float vy = unit() - 0.5f;
            p.vel = Qor::Vector3(vx, vy, 0);
        } else {
            p.model = Qor::qrand() % ordinary;
        }
        // Each draw has its own statement because C++ leaves the evaluation order of arguments
        // open, and the random sequence would then depend on the compiler.
        float rx = 0.6f * unit() - 0.3f;
        float ry = 0.6f * unit() - 0.3f;
        float rz = 0.6f * unit() - 0.3f;
        p.rot = Qor::Vector3(rx, ry, rz);
        // Keep props apart: retry a placement that lands too close to an
        // earlier prop, but give up after ten and keep the last.
        for (int attempt = 0; attempt < 10; ++attempt) {
            float x = spread(size.x);
            float y = spread(size.y);
            float zz = spread(size.z);
            // The factor keeps fresh props off the edges: a width of 10 gives x within 4.5 of the
            // centre.
            p.pos = Qor::Vector3(x, y, zz) * 0.9f;
            bool tooClose = false;
            // Only props before i have been placed in this layout; later ones still hold old
            // positions.
            for (size_t j = 0; j < i && !tooClose; ++j)
                tooClose = std::fabs(props[j].pos.x - p.pos.x) < size.x / 10 &&
                           std::fabs(props[j].pos.y - p.pos.y) < size.x / 10;
            if (!tooClose) break;
        }
        // Also clears a drift left over from an earlier layout.
        if (p.model < firstSpecial) p.vel = Qor::Vector3(0, 0, 0);
        p.angvel = Qor::Vector3(0, unit() - 0.5f, 0);
    }
}

void PropPatch::drawPatch(const Qor::Vector3& centre, const Qor::Frustum& frustum) {
    const LevelModels* models = levelModels();
    if (!models || !models->props) return;
    std::vector<Qor::BasicModel>& table = *models->props;
    for (const auto& p : props) {
        // An index outside the loaded table skips the prop.
        if (p.model < 0 || (size_t)p.model >= table.size()) continue;
        Qor::BasicModel& model = table[p.model];
        Qor::Vector3 at = centre + p.pos;
        if (!frustum.sphereInFrustum(at.x, at.y, at.z, model.getRadius())) continue;
        glPushMatrix();
        glTranslatef(at.x, at.y, at.z);
        // glMultMatrixf reads its matrix column by column, hence the transpose. Coming after the
        // translation, the rotation turns the prop about its own origin.
        glMultMatrixf(Qor::Matrix4::makeEulerRotation(p.rot).transpose().m);
        model.drawFromCard();
        glPopMatrix();
    }
}
