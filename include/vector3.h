#pragma once
// Three-component float value: positions, directions, colours and Euler angles.
// Everything is inline: these are copied freely in hot loops.
#include <cmath>

namespace Qor {

struct Vector3 {
    float x, y, z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    constexpr Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
    constexpr Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    constexpr Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }

    constexpr float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vector3 cross(const Vector3& o) const {
        return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return static_cast<float>(std::sqrt(static_cast<double>(lengthSquared()))); }
    // A zero vector has no direction; its components become NaN, as plain division gives.
    Vector3 normalized() const { return *this / length(); }
    void normalize() { *this = normalized(); }
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

}  // namespace Qor
