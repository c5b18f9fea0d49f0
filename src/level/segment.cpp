#include "segment.h"

#include <cmath>

#include "contactdata.h"

namespace {

// Below this magnitude of the cross product a ray counts as parallel.
const float kParallel = 0.001f;

using V2 = Qor::Vector2<float>;

}  // namespace

QVLine Segment::line() const {
    float nx = b.y - a.y;
    float ny = a.x - b.x;
    return QVLine(nx, ny, nx * a.x + ny * a.y);
}

bool Segment::point_inside(const Qor::Vector2<float>& p) const {
    float ex = b.x - a.x, ey = b.y - a.y;
    float pe = p.x * ex + p.y * ey;
    return a.x * ex + a.y * ey <= pe && pe <= b.x * ex + b.y * ey;
}

bool Segment::line_intersect(const Qor::Vector2<float>& origin, const Qor::Vector2<float>& dir,
                             float& t) const {
    float ex = b.x - a.x, ey = b.y - a.y;
    float c = dir.x * ey - dir.y * ex;
    if (std::fabs(c) < kParallel) return false;
    t = -((origin.x - a.x) * ey - (origin.y - a.y) * ex) / c;
    return t >= 0;
}

bool Segment::find_intersection(const Segment& other, Qor::Vector2<float>& out) const {
    float ex = b.x - a.x, ey = b.y - a.y;
    float fx = other.b.x - other.a.x, fy = other.b.y - other.a.y;
    float c = fx * ey - ex * fy;
    if (std::fabs(c) < kParallel) return false;
    float t = -((other.a.x - a.x) * ey - (other.a.y - a.y) * ex) / c;
    if (t < 0) return false;
    out = V2(other.a.x + t * fx, other.a.y + t * fy);
    return point_inside(out) && other.point_inside(out);
}

void Segment::addOdeContacts(ContactSearchInfo* info) const {
    float ex = b.x - a.x, ey = b.y - a.y;
    float len = std::sqrt(ex * ex + ey * ey);
    // A zero-length edge has no normal, and one whose length overflowed to
    // infinity has none either; dividing by either would hand ODE a NaN normal,
    // which aborts it, so such an edge gives no contact.
    if (!(len > 0) || !std::isfinite(len)) return;
    Qor::Vector2<float> n = V2(ey / len, -ex / len);
    float dn = n.x * a.x + n.y * a.y;

    const dReal* gp = dGeomGetPosition(info->geom);
    Qor::Vector2<float> c = V2((float)gp[0], (float)gp[1]);
    float r = (float)dGeomSphereGetRadius(info->geom);

    float s = n.x * c.x + n.y * c.y;
    float dist = std::fabs(s - dn);
    if (dist > r) return;

    ContactData contact;
    contact.lineNormal = n;
    if (point_inside(c)) {
        // Only the front side pushes: a sphere behind the edge has gone through it.
        if (s <= dn) return;
        contact.pos = V2(c.x - n.x * dist, c.y - n.y * dist);
        contact.normal = n;
        contact.corner = false;
    } else {
        float dax = c.x - a.x, day = c.y - a.y;
        float dbx = c.x - b.x, dby = c.y - b.y;
        float da = dax * dax + day * day;
        float db = dbx * dbx + dby * dby;
        Qor::Vector2<float> k = da < db ? a : b;
        float kx = c.x - k.x, ky = c.y - k.y;
        float kd = std::sqrt(kx * kx + ky * ky);
        if (kd > r) return;
        contact.pos = k;
        contact.normal = V2(kx / kd, ky / kd);
        contact.corner = true;
    }
    info->contacts.push_back(contact);
}
