#pragma once
// Two-component value used for level coordinates, screen points and sizes.
// Everything is inline: these are copied freely in hot loops.
#include <cmath>

namespace Qor {

template <typename T>
struct Vector2 {
    T x, y;

    constexpr Vector2() : x(), y() {}
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}

    constexpr Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    constexpr Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    constexpr Vector2 operator-() const { return Vector2(-x, -y); }
    constexpr Vector2 operator*(T s) const { return Vector2(x * s, y * s); }
    constexpr Vector2 operator/(T s) const { return Vector2(x / s, y / s); }
    Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    Vector2& operator*=(T s) { x *= s; y *= s; return *this; }
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    constexpr T dot(const Vector2& o) const { return x * o.x + y * o.y; }
    constexpr T lengthSquared() const { return x * x + y * y; }
    // Narrowed back to T: single-precision callers stay in float.
    T length() const { return static_cast<T>(std::sqrt(static_cast<double>(lengthSquared()))); }
    // A zero vector has no direction; its components become NaN, as plain division gives.
    Vector2 normalized() const { return *this / length(); }
    void normalize() { *this = normalized(); }
};

template <typename T>
constexpr Vector2<T> operator*(T s, const Vector2<T>& v) { return v * s; }

}  // namespace Qor
