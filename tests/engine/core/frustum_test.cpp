#include "frustum.h"

#include <gtest/gtest.h>

#include <cmath>

using Qor::Frustum;
using Qor::Matrix4;
using Qor::Vector3;

namespace {

// The camera looks down the z axis at x in -10..10 and y in -5..5.
Frustum orthoFrustum() {
    Frustum f;
    f.createFromClipMatrix(Matrix4::makeOrtho(-10, 10, -5, 5, -1, 1));
    return f;
}

// A perspective camera at the origin looking down -z, 90 degrees wide, near 1, far 100.
Frustum perspectiveFrustum() {
    const float n = 1, f = 100;
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), 0, 0, -1, 0};
    Frustum fr;
    fr.createFromClipMatrix(Matrix4(rows));
    return fr;
}

}  // namespace

TEST(Frustum, PlanesAreNormalised) {
    const Frustum f = perspectiveFrustum();
    for (const auto& p : f.planes) EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-6f);
}

TEST(Frustum, SphereRejectedOnlyWhenFullyOutside) {
    const Frustum f = orthoFrustum();
    EXPECT_TRUE(f.sphereInFrustum(0, 0, 0, 1));
    EXPECT_TRUE(f.sphereInFrustum(-10.5f, 0, 0, 1));  // centre 0.5 outside the left plane
    EXPECT_FALSE(f.sphereInFrustum(-11, 0, 0, 1));    // exactly one radius outside
    EXPECT_FALSE(f.sphereInFrustum(0, 7, 0, 1));

    const Frustum p = perspectiveFrustum();
    EXPECT_TRUE(p.sphereInFrustum(0, 0, -50, 1));
    EXPECT_FALSE(p.sphereInFrustum(0, 0, 5, 1));    // behind the camera
    EXPECT_FALSE(p.sphereInFrustum(0, 0, -150, 1));  // beyond the far plane
    EXPECT_FALSE(p.sphereInFrustum(30, 0, -10, 1));  // off to the right of a 90 degree view
}

TEST(Frustum, BoxAcceptedUnlessBehindOnePlane) {
    const Frustum f = orthoFrustum();
    EXPECT_TRUE(f.rectangleInFrustum(0, 0, 0, 1, 1, 1));
    EXPECT_TRUE(f.rectangleInFrustum(10, 0, 0, 1, 1, 1));   // straddles the right plane
    EXPECT_FALSE(f.rectangleInFrustum(12, 0, 0, 1, 1, 1));  // wholly right of the view
    const Frustum p = perspectiveFrustum();
    EXPECT_FALSE(p.rectangleInFrustum(0, 0, 3, 1, 1, 1));   // wholly behind the near plane
    EXPECT_TRUE(p.rectangleInFrustum(0, 0, -1, 1, 1, 1));   // straddles the near plane
}

TEST(Frustum, VisibleRectangleAndCorners) {
    Frustum f = orthoFrustum();
    f.calculateFrustum2d(0, 0.2f);
    EXPECT_NEAR(f.left, -10.2f, 1e-5f);
    EXPECT_NEAR(f.right, 10.2f, 1e-5f);
    EXPECT_NEAR(f.bottom, -5.2f, 1e-5f);
    EXPECT_NEAR(f.top, 5.2f, 1e-5f);

    const Vector3 ll = f.lowerLeftCorner(0), ur = f.upperRightCorner(0);
    EXPECT_NEAR(ll.x, -10, 1e-5f);
    EXPECT_NEAR(ll.y, -5, 1e-5f);
    EXPECT_NEAR(ll.z, 0, 1e-5f);
    EXPECT_NEAR(ur.x, 10, 1e-5f);
    EXPECT_NEAR(ur.y, 5, 1e-5f);
    EXPECT_NEAR(ur.z, 0, 1e-5f);
}

TEST(Frustum, PerspectiveRectangleGrowsWithDepth) {
    // A 90 degree view sees as far sideways as it sees deep.
    Frustum f = perspectiveFrustum();
    f.calculateFrustum2d(-10, 0);
    EXPECT_NEAR(f.left, -10, 1e-4f);
    EXPECT_NEAR(f.right, 10, 1e-4f);
    EXPECT_NEAR(f.bottom, -10, 1e-4f);
    EXPECT_NEAR(f.top, 10, 1e-4f);
    const Vector3 ur = f.upperRightCorner(-20);
    EXPECT_NEAR(ur.x, 20, 1e-3f);
    EXPECT_NEAR(ur.y, 20, 1e-3f);
    EXPECT_NEAR(ur.z, -20, 1e-4f);
}
