#pragma once
// A 2-D segment from a to b. Level edges run from the previous vertex (a) to
// the current one (b), so the right-hand normal faces out of the rock.
#include "qvline.h"
#include "vector2.h"

struct ContactSearchInfo;

class Segment {
public:
    Qor::Vector2<float> a;
    Qor::Vector2<float> b;

    Segment() = default;
    Segment(const Qor::Vector2<float>& a_, const Qor::Vector2<float>& b_) : a(a_), b(b_) {}

    // The line through a and b; its (unnormalised) normal points to the right of a->b.
    QVLine line() const;
    // Whether p projects onto the segment, both ends included. Says nothing
    // about p's distance from the line.
    bool point_inside(const Qor::Vector2<float>& p) const;
    // Where the ray origin + t*dir meets the segment's infinite line. False
    // (t untouched) for a ray parallel to the segment; otherwise stores t and
    // answers t >= 0.
    bool line_intersect(const Qor::Vector2<float>& origin, const Qor::Vector2<float>& dir, float& t) const;
    // Whether the two segments cross; out receives the crossing point.
    bool find_intersection(const Segment& other, Qor::Vector2<float>& out) const;
    // Appends at most one contact of this edge with the sphere of info.
    void addOdeContacts(ContactSearchInfo* info) const;
};
