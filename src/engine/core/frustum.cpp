/*
 * Takes six clipping planes out of a clip matrix and tests spheres and boxes against them.
 * createFromClipMatrix has to run first, since the other methods read the planes it stores. A
 * plane is kept as a, b, c, d, with a * x + b * y + c * z + d positive on the inner side.
 */
#include "frustum.h"

#include <cmath>

namespace Qor {

void Frustum::createFromClipMatrix(const Matrix4& clip) {
    const float* r0 = &clip.m[0];
    const float* r1 = &clip.m[4];
    const float* r2 = &clip.m[8];
    const float* r3 = &clip.m[12];
    // A point is inside when -w <= x <= w, and likewise for y and z. With w coming from row 3, the
    // bound x <= w becomes the plane r3 - r0.
    for (int i = 0; i < 4; ++i) {
        planes[PLANE_RIGHT][i] = r3[i] - r0[i];
        planes[PLANE_LEFT][i] = r3[i] + r0[i];
        planes[PLANE_BOTTOM][i] = r3[i] + r1[i];
        planes[PLANE_TOP][i] = r3[i] - r1[i];
        planes[PLANE_FAR][i] = r3[i] - r2[i];
        planes[PLANE_NEAR][i] = r3[i] + r2[i];
    }
    for (auto& p : planes) {
        // Unit normals turn the plane value into a true distance, which the comparison with
        // -radius in sphereInFrustum needs.
        const float len =
            static_cast<float>(std::sqrt(static_cast<double>(p[0] * p[0] + p[1] * p[1] + p[2] * p[2])));
        for (float& v : p) v /= len;
    }
}

bool Frustum::sphereInFrustum(float x, float y, float z, float radius) const {
    for (const auto& p : planes) {
        if (p[0] * x + p[1] * y + p[2] * z + p[3] <= -radius) return false;
    }
    return true;
}

bool Frustum::rectangleInFrustum(float cx, float cy, float cz, float hx, float hy, float hz) const {
    for (const auto& p : planes) {
        bool anyInside = false;
        // A box is rejected only when all eight corners lie outside the same plane, so one near a
        // frustum edge may pass although it is outside.
        for (int corner = 0; corner < 8 && !anyInside; ++corner) {
            const float x = cx + ((corner & 1) ? hx : -hx);
            const float y = cy + ((corner & 2) ? hy : -hy);
            const float z = cz + ((corner & 4) ? hz : -hz);
            anyInside = p[0] * x + p[1] * y + p[2] * z + p[3] > 0.0f;
        }
        if (!anyInside) return false;
    }
    return true;
}

void Frustum::calculateFrustum2d(float z, float margin) {
    const float* l = planes[PLANE_LEFT];
    const float* r = planes[PLANE_RIGHT];
    const float* b = planes[PLANE_BOTTOM];
    const float* t = planes[PLANE_TOP];
    // Solves the plane equation for x at depth z, leaving out the y term; margin widens the
    // rectangle on each side.
    left = (-l[3] - l[2] * z) / l[0] - margin;
    right = (-r[3] - r[2] * z) / r[0] + margin;
    bottom = (-b[3] - b[2] * z) / b[1] - margin;
    top = (-t[3] - t[2] * z) / t[1] + margin;
}

Vector3 Frustum::lowerLeftCorner(float z) const {
    const float depth[4] = {0.0f, 0.0f, 1.0f, -z};
    return intersectThreePlanes(depth, planes[PLANE_LEFT], planes[PLANE_BOTTOM]);
}

Vector3 Frustum::upperRightCorner(float z) const {
    const float depth[4] = {0.0f, 0.0f, 1.0f, -z};
    return intersectThreePlanes(depth, planes[PLANE_RIGHT], planes[PLANE_TOP]);
}

}  // namespace Qor
