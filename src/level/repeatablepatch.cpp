#include "repeatablepatch.h"

#include <cmath>

namespace {

// Beyond this many whole tiles the grid jumps in one multiplication.
const double kMaxSteps = 4096;

// One axis of the re-centring. Computes the number of whole tiles directly
// (a loop of single steps would never end for a non-finite camera or a zero
// tile, and would crawl for a far one), with the loop's rule at the edges: a
// camera exactly half a tile away does not move the grid.
void recentreAxis(float camera, float size, float& offset) {
    if (!std::isfinite(camera) || !std::isfinite(offset) || !std::isfinite(size) || !(size > 0)) return;
    double q = ((double)camera - offset) / size;
    double k = 0;
    if (q > 0.5)
        k = -std::floor(0.5 - q);  // smallest k with camera <= offset + k*size + size/2
    else if (q < -0.5)
        k = std::floor(q + 0.5);  // largest k with camera >= offset + k*size - size/2
    if (std::fabs(k) <= kMaxSteps) {
        // The usual case (a camera moving a tile or so per frame): the same
        // float additions as single steps, so the offsets agree to the bit.
        float step = k > 0 ? size : -size;
        for (int i = 0; i < (int)std::fabs(k); ++i) offset += step;
    } else {
        float moved = (float)(offset + k * size);
        if (!std::isfinite(moved)) return;
        offset = moved;
    }
    // Rounding may leave the camera a hair outside; a bounded nudge settles it.
    for (int i = 0; i < 2 && camera > offset + size / 2; ++i) offset += size;
    for (int i = 0; i < 2 && camera < offset - size / 2; ++i) offset -= size;
}

}  // namespace

RepeatablePatch::RepeatablePatch(const Qor::Vector3& size_, float z_) : size(size_), z(z_) {}

void RepeatablePatch::update(float) {}

void RepeatablePatch::drawPatch(const Qor::Vector3&, const Qor::Frustum&) {}

void RepeatablePatch::recentre(const Qor::Vector2<float>& camera) {
    recentreAxis(camera.x, size.x, offset.x);
    recentreAxis(camera.y, size.y, offset.y);
}

void RepeatablePatch::draw(const Qor::Vector2<float>& camera, const Qor::Frustum& frustum) {
    recentre(camera);
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            Qor::Vector3 centre(offset.x + i * size.x, offset.y + j * size.y, z);
            if (frustum.rectangleInFrustum(centre.x, centre.y, centre.z, size.x / 2, size.y / 2, size.z / 2))
                drawPatch(centre, frustum);
        }
}
