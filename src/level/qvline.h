#pragma once
// A line in normal form: every point p with nx*p.x + ny*p.y = d.
#include "vector2.h"

class QVLine {
public:
    float nx = 0;
    float ny = 0;
    float d = 0;

    QVLine() = default;
    QVLine(float nx_, float ny_, float d_) : nx(nx_), ny(ny_), d(d_) {}

    // 1 when p lies strictly on the side the normal points to, otherwise 2
    // (on the line or behind it).
    int classify_point(const Qor::Vector2<float>& p) const;
};
