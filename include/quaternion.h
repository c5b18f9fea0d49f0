#pragma once
// Rotation quaternion, scalar part first (w, x, y, z).
#include "matrix4.h"

namespace Qor {

class Quaternion {
public:
    float w, x, y, z;

    // The identity rotation.
    Quaternion();
    Quaternion(float w_, float x_, float y_, float z_);

    void loadIdentity();
    // The rotation matrix of a unit quaternion; the quaternion is not normalised first.
    Matrix4 getMatrix() const;
};

}  // namespace Qor
