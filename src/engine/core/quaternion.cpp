/*
 * Holds a rotation as w, x, y, z and converts it to a matrix for column vectors.
 */
#include "quaternion.h"

namespace Qor {

Quaternion::Quaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}

Quaternion::Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

void Quaternion::loadIdentity() {
    w = 1.0f;
    x = y = z = 0.0f;
}

Matrix4 Quaternion::getMatrix() const {
    // Gives a pure rotation only for unit length, and nothing here normalizes. With w = z = 0.7071
    // the first rows become 0 -1 0 and 1 0 0, a quarter turn taking x to y.
    const float rows[16] = {
        1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z),        2.0f * (x * z + w * y),        0.0f,
        2.0f * (x * y + w * z),        1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),        0.0f,
        2.0f * (x * z - w * y),        2.0f * (y * z + w * x),        1.0f - 2.0f * (x * x + y * y), 0.0f,
        0.0f,                          0.0f,                          0.0f,                          1.0f,
    };
    return Matrix4(rows);
}

}  // namespace Qor
