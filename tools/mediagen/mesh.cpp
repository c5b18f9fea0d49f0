/*
 * Builds triangle meshes from simple solids and writes them as a text scene. A box is a prism, and
 * the sphere, cylinder, cone and ring are lathe profiles, while the torus lays out its own grid;
 * all of them place their points with an Xf and end in addTri, which settles the winding from an
 * outward direction. Triangles refer to materials by index, so a material is registered before a
 * solid uses it. writeAn8 then walks the triangles once, pooling equal points, normals and texture
 * coordinates.
 */
#include "mesh.h"

#include <cmath>
#include <cstdio>
#include <map>

double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3& a, const V3& b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
// A zero vector comes back as zero instead of being divided by its length; flatQuad and lathe test
// for that to pick another normal.
V3 normalised(const V3& a) {
    double l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1 / l) : V3(0, 0, 0);
}

V3 Xf::point(const V3& p) const {
    return V3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
              m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
}

// Keeps normals perpendicular under uneven scaling, which point() would not: with scale(2, 1, 1)
// the normal (1, 1, 0) becomes (1, 2, 0) before normalising, leaning away from the stretched axis.
V3 Xf::normal(const V3& n) const {
    // Cofactor matrix = inverse transpose times the determinant; only the direction matters.
    double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0], h = m[2][1], i = m[2][2];
    double c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    double c10 = c * h - b * i, c11 = a * i - c * g, c12 = b * g - a * h;
    double c20 = b * f - c * e, c21 = c * d - a * f, c22 = a * e - b * d;
    double det = a * c00 + b * c01 + c * c02;
    V3 r(c00 * n.x + c01 * n.y + c02 * n.z, c10 * n.x + c11 * n.y + c12 * n.z, c20 * n.x + c21 * n.y + c22 * n.z);
    // For a mirroring transform the cofactors point the opposite way. With scale(-1, 1, 1) the
    // normal (0, 1, 0) comes out as (0, -1, 0) and is turned back here.
    if (det < 0) r = r * -1;
    return normalised(r);
}

Xf Xf::operator*(const Xf& o) const {
    Xf r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // The unstored bottom row is 0 0 0 1, so this matrix's own translation enters the last
            // column only.
            double s = j == 3 ? m[i][3] : 0;
            for (int k = 0; k < 3; ++k) s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Xf translate(const V3& t) {
    Xf x;
    x.m[0][3] = t.x, x.m[1][3] = t.y, x.m[2][3] = t.z;
    return x;
}
Xf scale(double sx, double sy, double sz) {
    Xf x;
    x.m[0][0] = sx, x.m[1][1] = sy, x.m[2][2] = sz;
    return x;
}
// Angles are in radians; a positive turn takes y towards z here, z towards x in rotY and x towards
// y in rotZ.
Xf rotX(double a) {
    Xf x;
    x.m[1][1] = std::cos(a), x.m[1][2] = -std::sin(a), x.m[2][1] = std::sin(a), x.m[2][2] = std::cos(a);
    return x;
}
Xf rotY(double a) {
    Xf x;
    x.m[0][0] = std::cos(a), x.m[0][2] = std::sin(a), x.m[2][0] = -std::sin(a), x.m[2][2] = std::cos(a);
    return x;
}
Xf rotZ(double a) {
    Xf x;
    x.m[0][0] = std::cos(a), x.m[0][1] = -std::sin(a), x.m[1][0] = std::sin(a), x.m[1][1] = std::cos(a);
    return x;
}

// Only the y column carries the segment's length; x and z stay unit vectors, so a radius keeps its
// size while heights 0..1 stretch from a to b. If a equals b everything collapses onto a, and
// addTri drops the resulting triangles.
Xf alongSegment(const V3& a, const V3& b) {
    V3 d = b - a;
    V3 y = normalised(d);
    // The helper must not be nearly parallel to y, or the cross product would vanish; a segment
    // close to vertical therefore uses the x axis.
    V3 helper = std::fabs(y.y) < 0.9 ? V3(0, 1, 0) : V3(1, 0, 0);
    V3 x = normalised(cross(helper, y));
    V3 z = cross(x, y);
    Xf r;
    // Columns: x, y * len, z, translation a.
    r.m[0][0] = x.x, r.m[1][0] = x.y, r.m[2][0] = x.z;
    r.m[0][1] = d.x, r.m[1][1] = d.y, r.m[2][1] = d.z;
    r.m[0][2] = z.x, r.m[1][2] = z.y, r.m[2][2] = z.z;
    r.m[0][3] = a.x, r.m[1][3] = a.y, r.m[2][3] = a.z;
    return r;
}

// Looks up by name alone: for a name already present, the colour and texture passed in are ignored
// and the first registration stands. New entries go at the end, so indices already stored in
// triangles stay valid.
int Mesh::material(const std::string& name, int r, int g, int b, const std::string& texture) {
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == name) return (int)i;
    materials.push_back({name, r, g, b, texture});
    return (int)materials.size() - 1;
}

void Mesh::addTri(Corner a, Corner b, Corner c, int mat, const V3& outward) {
    V3 n = cross(b.p - a.p, c.p - a.p);
    // n is twice the triangle's area long, so this drops areas below 5e-10. The lathe relies on it
    // where a quad shrinks to a triangle at the axis.
    if (dot(n, n) < 1e-18) return;  // degenerate: nothing to draw
    Tri t;
    t.mat = mat;
    // Swapping whole corners keeps each normal and texture coordinate with its point, so callers
    // may pass corners in either order as long as `outward` is right.
    if (dot(n, outward) >= 0) {
        t.c[0] = a, t.c[1] = b, t.c[2] = c;
    } else {
        t.c[0] = a, t.c[1] = c, t.c[2] = b;
    }
    tris.push_back(t);
}

// Prisms and tori leave u and v at 0; only lathe shapes spread a texture over their surface.
static Corner corner(const V3& p, const V3& n, double u = 0, double v = 0) {
    Corner c;
    c.p = p, c.n = n, c.u = u, c.v = v;
    return c;
}

// A flat polygon given as points around, fanned from its centre, facing `n`.
static void flatFan(Mesh& m, const std::vector<V3>& pts, const V3& n, int mat) {
    // The mean of the points is the hub, so every edge must be visible from it. Each edge gives
    // one triangle, and the modulo joins the last point to the first.
    V3 c;
    for (const V3& p : pts) c = c + p;
    c = c * (1.0 / pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        const V3& a = pts[i];
        const V3& b = pts[(i + 1) % pts.size()];
        m.addTri(corner(c, n), corner(a, n), corner(b, n), mat, n);
    }
}

static void flatQuad(Mesh& m, const V3& a, const V3& b, const V3& c, const V3& d, const V3& outward, int mat) {
    V3 n = normalised(cross(b - a, c - a));
    if (dot(n, outward) < 0) n = n * -1;
    // If a, b and c lie on one line there is no face normal, so `outward` stands in; the triangle
    // a, c, d may still have an area and needs it.
    if (dot(n, n) == 0) n = normalised(outward);
    m.addTri(corner(a, n), corner(b, n), corner(c, n), mat, n);
    m.addTri(corner(a, n), corner(c, n), corner(d, n), mat, n);
}

// lo.z must lie below hi.z, as prism takes the z1 end for the one facing up.
void Mesh::box(const V3& lo, const V3& hi, int mat, const Xf& xf) {
    std::vector<V3> sq = {V3(lo.x, lo.y, 0), V3(hi.x, lo.y, 0), V3(hi.x, hi.y, 0), V3(lo.x, hi.y, 0)};
    prism(sq, lo.z, hi.z, mat, xf);
}

// Reads only x and y of the outline. When `top` is given it must hold one height per outline
// point, and z1 is then unused.
void Mesh::prism(const std::vector<V3>& outline, double z0, double z1, int mat, const Xf& xf,
                 const std::vector<double>* top) {
    size_t n = outline.size();
    std::vector<V3> bottomPts, topPts;
    V3 centre;
    for (size_t i = 0; i < n; ++i) {
        double zt = top ? (*top)[i] : z1;
        bottomPts.push_back(xf.point(V3(outline[i].x, outline[i].y, z0)));
        topPts.push_back(xf.point(V3(outline[i].x, outline[i].y, zt)));
        centre = centre + bottomPts.back() + topPts.back();
    }
    centre = centre * (1.0 / (2 * n));
    V3 up = xf.normal(V3(0, 0, 1)), down = up * -1;
    if (top) {
        // A sloped top is flat only for triangles; fan it anyway with its own normal.
        V3 tn = normalised(cross(topPts[1] - topPts[0], topPts[2] - topPts[0]));
        // The first three points may run either way round, so their normal is turned to the upper
        // side.
        if (dot(tn, up) < 0) tn = tn * -1;
        flatFan(*this, topPts, tn, mat);
    } else {
        flatFan(*this, topPts, up, mat);
    }
    flatFan(*this, bottomPts, down, mat);
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        // A side's outward direction runs from the solid's centre to the middle of that side,
        // measured after xf. This is why the outline may go round either way.
        V3 mid = (bottomPts[i] + bottomPts[j] + topPts[i] + topPts[j]) * 0.25;
        flatQuad(*this, bottomPts[i], bottomPts[j], topPts[j], topPts[i], mid - centre, mat);
    }
}

// Sweeps each profile segment round y as a band of quads, two triangles each. The profile's
// direction decides what counts as outside, so it must run from the bottom, outwards and up;
// reversed, the surface would face inwards.
void Mesh::lathe(const std::vector<std::pair<double, double>>& profile, int segments, int mat, const Xf& xf, bool smooth,
                 bool faceted, const std::vector<double>* jitter, double uRepeat) {
    const double tau = 6.283185307179586;
    size_t n = profile.size();
    // Outward normal of each profile segment in (r, y).
    std::vector<std::pair<double, double>> segN(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        double dr = profile[i + 1].first - profile[i].first, dy = profile[i + 1].second - profile[i].second;
        double l = std::sqrt(dr * dr + dy * dy);
        // Turns the direction (dr, dy) into (dy, -dr): a segment going straight up faces outwards
        // as (1, 0), and one running out along the bottom faces down as (0, -1).
        segN[i] = l > 0 ? std::make_pair(dy / l, -dr / l) : std::make_pair(0.0, 0.0);
    }
    auto radius = [&](size_t i, int j) {
        double r = profile[i].first;
        // The modulo on j makes the closing column reuse the first one's factor, so with 9
        // segments j = 9 reads as j = 0 and the seam stays shut. Bands share the factors of their
        // common ring, and points on the axis do not move.
        if (jitter && r > 0) r *= (*jitter)[(i * segments + (j % segments)) % jitter->size()];
        return r;
    };
    auto pos = [&](size_t i, int j) {
        double a = tau * j / segments, r = radius(i, j);
        return V3(r * std::cos(a), profile[i].second, -r * std::sin(a));
    };
    auto nrm = [&](std::pair<double, double> rn, double a) { return V3(rn.first * std::cos(a), rn.second, -rn.first * std::sin(a)); };
    for (size_t i = 0; i + 1 < n; ++i)
        for (int j = 0; j < segments; ++j) {
            double a0 = tau * j / segments, a1 = tau * (j + 1) / segments;
            V3 p00 = pos(i, j), p01 = pos(i, j + 1), p10 = pos(i + 1, j), p11 = pos(i + 1, j + 1);
            std::pair<double, double> nLow = segN[i], nHigh = segN[i];
            if (smooth) {
                // Adding the neighbouring band's normal gives both bands the same direction along
                // their shared ring, which hides the edge; the sum is normalised later in C. The
                // first and last ring have no neighbour and keep their own.
                if (i > 0) nLow = {segN[i].first + segN[i - 1].first, segN[i].second + segN[i - 1].second};
                if (i + 2 < n) nHigh = {segN[i].first + segN[i + 1].first, segN[i].second + segN[i + 1].second};
            }
            V3 n00 = nrm(nLow, a0), n01 = nrm(nLow, a1), n10 = nrm(nHigh, a0), n11 = nrm(nHigh, a1);
            V3 mid = nrm(segN[i], (a0 + a1) / 2);
            // Jitter moves the points away from the profile, so its normals no longer fit and the
            // quad's real face normal is used.
            if (faceted || jitter) {
                V3 f = normalised(cross(p10 - p00, p01 - p00));
                if (dot(f, mid) < 0) f = f * -1;
                // With radius 0 on the lower ring p00 and p01 coincide and the cross product is
                // zero, so the profile's normal takes over.
                if (dot(f, f) == 0) f = mid;
                n00 = n01 = n10 = n11 = f;
                mid = f;
            }
            // The last column ends at uRepeat and not back at 0, otherwise the texture would run
            // backwards across the closing quad. v counts profile points, not distance: four
            // points give 0, 1/3, 2/3 and 1.
            double u0 = uRepeat * j / segments, u1 = uRepeat * (j + 1) / segments;
            double v0 = (double)i / (n - 1), v1 = (double)(i + 1) / (n - 1);
            auto C = [&](const V3& p, const V3& nn, double u, double v) {
                return corner(xf.point(p), xf.normal(normalised(nn)), u, v);
            };
            V3 out = xf.normal(normalised(mid));
            addTri(C(p00, n00, u0, v0), C(p01, n01, u1, v0), C(p11, n11, u1, v1), mat, out);
            addTri(C(p00, n00, u0, v0), C(p11, n11, u1, v1), C(p10, n10, u0, v1), mat, out);
        }
}

void Mesh::sphere(const V3& c, double r, int segments, int rings, int mat, const Xf& xf) {
    std::vector<std::pair<double, double>> prof;
    for (int i = 0; i <= rings; ++i) {
        double a = -1.5707963267948966 + 3.141592653589793 * i / rings;
        // The cosine of a rounded quarter turn is tiny but not zero, so the pole radii are set to
        // 0 outright and each pole is a single point.
        prof.push_back({i == 0 || i == rings ? 0.0 : r * std::cos(a), r * std::sin(a)});
    }
    // The centre is applied before xf, so xf scales it too: with scale(1, 0.8, 1) a centre at y =
    // 3 ends up at 2.4. The texture repeats twice around because the equator is twice as long as
    // the way from pole to pole.
    lathe(prof, segments, mat, xf * translate(c), true, false, nullptr, 2);
}

// Starting and ending on the axis adds both end discs; y0 must be below y1 for the wall to face
// outwards.
void Mesh::cylinderY(double r, double y0, double y1, int segments, int mat, const Xf& xf) {
    lathe({{0, y0}, {r, y0}, {r, y1}, {0, y1}}, segments, mat, xf);
}

// The profile is one unit high and alongSegment stretches it to the real length; Xf::normal
// corrects the slope's normals for that stretch.
void Mesh::cone(const V3& a, const V3& apex, double r, int segments, int mat) {
    lathe({{0, 0}, {r, 0}, {0, 1}}, segments, mat, alongSegment(a, apex));
}

// The profile returns to its first point without touching the axis, giving four bands: bottom,
// outer wall, top and inner wall. They face outwards only if rIn < rOut and z0 < z1.
void Mesh::ringZ(double rOut, double rIn, double z0, double z1, int segments, int mat, const Xf& xf) {
    // A lathe about y of the rectangle rIn..rOut, turned so y becomes z.
    lathe({{rIn, z0}, {rOut, z0}, {rOut, z1}, {rIn, z1}, {rIn, z0}}, segments, mat, xf * rotX(1.5707963267948966));
}

void Mesh::torusZ(double R, double r, int segU, int segV, int mat, const Xf& xf) {
    const double tau = 6.283185307179586;
    for (int i = 0; i < segU; ++i)
        for (int j = 0; j < segV; ++j) {
            auto P = [&](int a, int b, V3& nOut) {
                double u = tau * a / segU, v = tau * b / segV;
                V3 centre(R * std::cos(u), R * std::sin(u), 0);
                V3 n(std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v));
                nOut = n;
                return centre + n * r;
            };
            V3 n00, n01, n10, n11;
            // These calls also fill n00 to n11, so `out` can only be computed after them.
            V3 p00 = P(i, j, n00), p01 = P(i, j + 1, n01), p10 = P(i + 1, j, n10), p11 = P(i + 1, j + 1, n11);
            V3 out = xf.normal(normalised(n00 + n01 + n10 + n11));
            auto C = [&](const V3& p, const V3& n) { return corner(xf.point(p), xf.normal(n)); };
            addTri(C(p00, n00), C(p10, n10), C(p11, n11), mat, out);
            addTri(C(p00, n00), C(p11, n11), C(p01, n01), mat, out);
        }
}

// Takes over only materials that some triangle uses. `o` must be a different mesh, because its
// triangles are read while this one's list grows.
void Mesh::append(const Mesh& o, const Xf& xf) {
    for (const Tri& t : o.tris) {
        const Material& src = o.materials[t.mat];
        // t.mat counts in the other mesh's list, so it is mapped by name; a name this mesh already
        // has keeps this mesh's colour.
        int m = material(src.name, src.r, src.g, src.b, src.texture);
        Tri c = t;
        c.mat = m;
        for (Corner& k : c.c) {
            k.p = xf.point(k.p);
            k.n = xf.normal(k.n);
        }
        // Bypasses addTri, so the corner order is kept as it is and xf must not mirror.
        tris.push_back(c);
    }
}

namespace {
// Rounded to the written precision, with negative zero made positive, so that
// equal points always get the same text and the same index.
double tidy(double v) { return std::round(v * 1e5) / 1e5 + 0.0; }
// The text is both the line written to the file and the key for pooling, so points that round to
// the same five decimals become one.
std::string fmt3(const V3& v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.5f %.5f %.5f)", tidy(v.x), tidy(v.y), tidy(v.z));
    return b;
}
std::string fmt2(double u, double v) {
    char b[64];
    std::snprintf(b, sizeof b, "(%.5f %.5f)", tidy(u), tidy(v));
    return b;
}
// Numbers keys in order of first appearance, so A, B, A gives 0, 1, 0. The map and the list must
// grow together, as the index is the line's position in the written block.
int indexOf(std::map<std::string, int>& index, std::vector<std::string>& list, const std::string& key) {
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    index[key] = (int)list.size();
    list.push_back(key);
    return (int)list.size() - 1;
}
}  // namespace

bool writeAn8(const std::string& path, const std::string& objectName, const Mesh& mesh) {
    std::map<std::string, int> pIdx, nIdx, tIdx;
    std::vector<std::string> pts, nrms, uvs;
    // Faces are collected as text first: their indices come from the pools, which are complete
    // only after the last triangle, yet the file lists the pools before the faces.
    std::string faces;
    for (const Tri& t : mesh.tris) {
        // Corners clockwise seen from outside: the converter reverses them.
        const int order[3] = {1, 0, 2};
        char head[64];
        std::snprintf(head, sizeof head, "      3 6 %d -1 (", t.mat);
        faces += head;
        for (int k : order) {
            const Corner& c = t.c[k];
            int p = indexOf(pIdx, pts, fmt3(c.p));
            // Normalised again so that equal directions of different length share one entry.
            int n = indexOf(nIdx, nrms, fmt3(normalised(c.n)));
            int uv = indexOf(tIdx, uvs, fmt2(c.u, c.v));
            char b[64];
            std::snprintf(b, sizeof b, "(%d %d %d)", p, n, uv);
            faces += b;
        }
        faces += ")\n";
    }
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(f, "header {\n  version { \"0.97\" }\n  build { \"2008.09.01\" }\n}\n");
    for (const Material& m : mesh.materials)
        if (!m.texture.empty())
            std::fprintf(f, "texture { \"%s\"\n  file { \"%s\" }\n}\n", m.texture.c_str(), m.texture.c_str());
    std::fprintf(f, "object { \"%s\"\n", objectName.c_str());
    for (const Material& m : mesh.materials) {
        std::fprintf(f, "  material { \"%s\"\n    surface {\n      diffuse {\n        rgb { %d %d %d }\n", m.name.c_str(),
                     m.r, m.g, m.b);
        if (!m.texture.empty()) std::fprintf(f, "        texturename { \"%s\" }\n", m.texture.c_str());
        std::fprintf(f, "      }\n    }\n  }\n");
    }
    std::fprintf(f, "  mesh {\n    name { \"mesh01\" }\n    base {\n      origin { (0 0 0) }\n    }\n    materiallist {\n");
    // Written in the order of mesh.materials, because the faces name their material by its
    // position there.
    for (const Material& m : mesh.materials) std::fprintf(f, "      materialname { \"%s\" }\n", m.name.c_str());
    std::fprintf(f, "    }\n    points {\n");
    for (const std::string& s : pts) std::fprintf(f, "      %s\n", s.c_str());
    std::fprintf(f, "    }\n    normals {\n");
    for (const std::string& s : nrms) std::fprintf(f, "      %s\n", s.c_str());
    std::fprintf(f, "    }\n    texcoords {\n");
    for (const std::string& s : uvs) std::fprintf(f, "      %s\n", s.c_str());
    std::fprintf(f, "    }\n    faces {\n%s    }\n  }\n}\n", faces.c_str());
    return std::fclose(f) == 0;
}
