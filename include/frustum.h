#pragma once
// The camera's view volume as six planes, for sphere and box culling, plus the
// visible rectangle of a plane of constant depth for cheap 2-D culling (the game
// looks straight down the z axis).
#include "geomhelpers.h"
#include "matrix4.h"
#include "vector3.h"

namespace Qor {

class Frustum {
public:
    enum Plane { PLANE_RIGHT = 0, PLANE_LEFT, PLANE_BOTTOM, PLANE_TOP, PLANE_FAR, PLANE_NEAR };

    // (a, b, c, d) per plane, (a, b, c) of unit length; a point p is inside a plane
    // when a*p.x + b*p.y + c*p.z + d > 0.
    float planes[6][4] = {};
    // The visible rectangle of the last calculateFrustum2d.
    float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;

    // clip = projection * model-view. Leaves the rectangle untouched.
    void createFromClipMatrix(const Matrix4& clip);

    bool sphereInFrustum(float x, float y, float z, float radius) const;
    // Box by centre and half extents. Conservative: a box near an edge may be
    // accepted although outside, a visible box is never rejected.
    bool rectangleInFrustum(float cx, float cy, float cz, float hx, float hy, float hz) const;

    // Visible rectangle of the plane at depth z, widened by margin on every side.
    // Exact for a camera looking along the z axis without tilt.
    void calculateFrustum2d(float z, float margin);

    Vector3 lowerLeftCorner(float z) const;
    Vector3 upperRightCorner(float z) const;
};

}  // namespace Qor
