// Every model of the game as an ".an8" scene, in file units (the game scales
// objects, the ship and the debris by 0.01 and the props by 0.06).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "generators.h"
#include "mesh.h"
#include "noise.h"

namespace {

const double PI = 3.141592653589793;

// ---- the ship and its sixteen debris parts ----
// Outline in x-y: nose (18, 0), rear corners (-13, +-7.7) where the exhaust
// plumes start, a notch at (-9, 0). Each half is cut into four triangles, and
// each triangle into a lower and an upper slab: sixteen closed pieces that
// rebuild the ship.
struct Piece {
    std::vector<V3> tri;
    double z0, z1[3];
    const char* mat;
};

double topHeight(const V3& p) {
    // Highest along the spine, falling towards the wing tips and the nose.
    double spine = 1.0 - std::min(1.0, std::fabs(p.y) / 7.7);
    double along = p.x > 4 ? 1.0 - (p.x - 4) / 14.0 * 0.7 : 1.0 - (4 - p.x) / 17.0 * 0.45;
    return 0.8 + 3.4 * spine * along;
}

std::vector<Piece> shipPieces() {
    V3 N(18, 0, 0), L(-13, 7.7, 0), M(-9, 0, 0);
    V3 a = (N + L) * 0.5, b = (L + M) * 0.5, c = (M + N) * 0.5;
    std::vector<std::pair<std::vector<V3>, const char*>> cells = {
        {{N, a, c}, "hull"}, {{a, L, b}, "wing"}, {{c, b, M}, "hull"}, {{a, b, c}, "canopy"}};
    std::vector<Piece> pieces;
    for (int side = 0; side < 2; ++side)
        for (auto& cell : cells) {
            std::vector<V3> t = cell.first;
            if (side) {
                for (V3& p : t) p.y = -p.y;
                std::swap(t[1], t[2]);
            }
            Piece lower{t, -2.2, {0, 0, 0}, "belly"};
            Piece upper{t, 0, {0, 0, 0}, cell.second};
            for (int k = 0; k < 3; ++k) upper.z1[k] = topHeight(t[k]);
            pieces.push_back(lower);
            pieces.push_back(upper);
        }
    return pieces;
}

void addPiece(Mesh& m, const Piece& p) {
    int mat = 0;
    std::string name = p.mat;
    // A light hull and canopy over dark wings: one part of the ship stands out
    // on a dark sky, the other on a light one.
    if (name == "hull") mat = m.material("hull", 245, 246, 250);
    else if (name == "wing") mat = m.material("wing", 70, 12, 10);
    else if (name == "canopy") mat = m.material("canopy", 165, 230, 252);
    else mat = m.material("belly", 40, 42, 50);
    // The lower slab is flat; the upper one slopes from the spine to the edges.
    std::vector<double> top(p.z1, p.z1 + 3);
    if (name == "belly") m.prism(p.tri, p.z0, 0, mat);
    else m.prism(p.tri, 0, 1, mat, Xf(), &top);
}

Mesh halfship() {
    Mesh m;
    for (const Piece& p : shipPieces()) addPiece(m, p);
    return m;
}

// ---- level objects ----
// A pale yellow ball with black spikes: the ball stands out on dark skies and
// dark scenery, the spikes on light ones, so a spike ball reads on any ground.
Mesh killer() {
    Mesh m;
    int body = m.material("warning", 255, 252, 232), spike = m.material("spike", 14, 12, 12);
    m.sphere(V3(0, 0, 0), 9.0, 16, 10, body);
    // The ball spins about z, facing the viewer, while the light comes from the
    // side: normals bent out sideways light a broad crescent of it brightly
    // whichever way it has turned.
    for (Tri& t : m.tris)
        for (Corner& c : t.c) c.n = normalised(V3(c.n.x, c.n.y, c.n.z * 0.12));
    std::vector<V3> dirs = {V3(1, 0, 0), V3(-1, 0, 0), V3(0, 1, 0), V3(0, -1, 0), V3(0, 0, 1), V3(0, 0, -1)};
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2) dirs.push_back(normalised(V3(sx, sy, sz)));
    for (const V3& d : dirs) m.cone(d * 7.0, d * 14.5, 1.9, 8, spike);
    return m;
}

Mesh shield() {
    Mesh m;
    int rim = m.material("rim", 205, 210, 222), face = m.material("face", 40, 95, 210), mark = m.material("mark", 245, 245, 250);
    std::vector<V3> outline = {V3(0, 10.5, 0), V3(-9, 10, 0), V3(-9.5, 3, 0), V3(-7.5, -4, 0), V3(-4, -9, 0),
                               V3(0, -12, 0), V3(4, -9, 0), V3(7.5, -4, 0), V3(9.5, 3, 0), V3(9, 10, 0)};
    m.prism(outline, -2, 1.5, rim);
    std::vector<V3> inner;
    for (const V3& p : outline) inner.push_back(V3(p.x * 0.78, p.y * 0.78 - 0.2, 0));
    m.prism(inner, 1.0, 2.6, face);
    m.box(V3(-1.1, -6, 2.2), V3(1.1, 6.5, 3.2), mark);
    m.box(V3(-5.5, 1.2, 2.2), V3(5.5, 3.4, 3.2), mark);
    return m;
}

// The exit and the start share the ring whose front face the blinkers sit on.
const double kRingOut = 11, kRingIn = 7.5, kRingFront = 2.5;

void blinkers(Mesh& m, int mat) {
    for (int k = 0; k < 4; ++k) {
        double a = PI / 4 + k * PI / 2;
        Xf at = translate(V3(9.25 * std::cos(a), 9.25 * std::sin(a), 0));
        m.ringZ(1.3, 0.0001, kRingFront - 0.3, kRingFront + 0.9, 8, mat, at);
    }
}

Mesh exitModel() {
    Mesh m;
    int ring = m.material("frame", 90, 98, 115), portal = m.material("portal", 70, 225, 120);
    m.ringZ(kRingOut, kRingIn, -kRingFront, kRingFront, 24, ring);
    m.ringZ(kRingIn + 0.01, 0.0001, -0.6, 0.6, 24, portal);
    return m;
}

Mesh exitBlinkers() {
    Mesh m;
    blinkers(m, m.material("light", 255, 255, 255));
    return m;
}

Mesh startModel() {
    Mesh m;
    int ring = m.material("frame", 235, 175, 45), pad = m.material("pad", 60, 140, 230), arrow = m.material("arrow", 250, 250, 250);
    m.ringZ(kRingOut, kRingIn, -kRingFront, kRingFront, 24, ring);
    m.ringZ(kRingIn + 0.01, 0.0001, -0.6, 0.6, 24, pad);
    m.prism({V3(-2.5, -4, 0), V3(4.5, 0, 0), V3(-2.5, 4, 0)}, 0.4, 1.6, arrow);
    return m;
}

// A thin gold rim around a dark enamel face: the heads-up counter writes the
// coins left in white on the face, and the coin wobbles by up to 0.6 rad
// while seen from the top-left corner of the view. The face is flush with the
// rim, so no lit inner wall shows as the coin tips, and wide enough that,
// foreshortened at its steepest, it still fills 8 screen units either side of
// the digits.
Mesh coin() {
    Mesh m;
    int gold = m.material("gold", 240, 195, 40), enamel = m.material("enamel", 70, 38, 12);
    m.ringZ(12, 11, -0.8, 0.8, 32, gold);
    m.ringZ(11, 0.0001, -0.8, 0.8, 32, enamel);
    return m;
}

Mesh ultralong() {
    Mesh m;
    int base = m.material("base", 60, 62, 75), prong = m.material("copper", 225, 140, 60), mast = m.material("mast", 200, 205, 225);
    const V3 tips[4] = {V3(-8.7433, 7.5781, -4.0010), V3(3.1581, 7.4912, -8.4867), V3(8.7433, 7.5781, 4.0010),
                        V3(-3.1581, 7.4912, 8.4867)};
    const V3 top(0.233, 14.445, 0);
    m.cylinderY(5.5, -9, -4, 16, base);
    m.cone(V3(0, -4, 0), top, 2.2, 10, mast);
    for (const V3& t : tips) m.cone(V3(t.x * 0.3, -4.5, t.z * 0.3), t, 1.5, 8, prong);
    return m;
}

Mesh megahealth() {
    Mesh m;
    int cap = m.material("cap", 245, 245, 245), post = m.material("post", 225, 30, 45);
    m.cylinderY(7.5, -10.5, -7, 20, cap);
    m.cylinderY(7.5, 7, 10.5, 20, cap);
    for (int k = 0; k < 4; ++k) {
        double a = PI / 4 + k * PI / 2;
        m.cylinderY(1.0, -7.2, 7.2, 8, post, translate(V3(6.3 * std::cos(a), 0, 6.3 * std::sin(a))));
    }
    // Red crosses on both caps' sides facing the viewer.
    m.box(V3(-1.2, -9.6, 7.2), V3(1.2, -7.9, 7.9), post);
    m.box(V3(-1.2, 7.9, 7.2), V3(1.2, 9.6, 7.9), post);
    return m;
}

Mesh megahealthPlasma() {
    Mesh m;
    int p = m.material("plasma", 255, 255, 255, "megahealthplasma.png");
    m.sphere(V3(0, 0, 0), 5.8, 18, 12, p);
    return m;
}

Mesh arrow() {
    Mesh m;
    int mat = m.material("arrow", 250, 190, 35);
    // Round about its own x axis, so every roll angle looks the same.
    m.lathe({{0, -12}, {2.2, -12}, {2.2, 1.5}, {5.8, 1.5}, {0, 12}}, 14, mat, rotZ(-PI / 2));
    return m;
}

Mesh nograv() {
    Mesh m;
    int ball = m.material("ball", 150, 80, 225), ring = m.material("ring", 230, 230, 250);
    m.sphere(V3(0, 0, 0), 6.5, 16, 10, ball);
    m.torusZ(10, 1.1, 28, 8, ring, rotZ(0.35) * rotX(1.15));
    return m;
}

Mesh propeller() {
    Mesh m;
    int hub = m.material("hub", 70, 72, 80), blade = m.material("blade", 230, 65, 50), tip = m.material("tip", 245, 210, 60);
    m.ringZ(2.6, 0.0001, -2, 2, 12, hub);
    m.cone(V3(0, 0, 2), V3(0, 0, 4.5), 2.6, 12, hub);
    for (int k = 0; k < 3; ++k) {
        Xf r = rotZ(k * 2 * PI / 3);
        m.prism({V3(2, -1.0, 0), V3(7, -1.8, 0), V3(10.5, -1.3, 0), V3(10.5, 1.3, 0), V3(7, 1.8, 0), V3(2, 1.0, 0)}, -0.5, 0.5,
                blade, r * rotX(0.25));
        m.prism({V3(10.5, -1.3, 0), V3(12.2, -0.8, 0), V3(12.6, 0, 0), V3(12.2, 0.8, 0), V3(10.5, 1.3, 0)}, -0.5, 0.5, tip,
                r * rotX(0.25));
    }
    return m;
}

Mesh muffin() {
    Mesh m;
    int cup = m.material("cup", 120, 185, 240), cream = m.material("frosting", 255, 215, 232), cherry = m.material("cherry", 210, 25, 45);
    m.lathe({{0, -10}, {5.5, -10}, {7.6, -1}, {0, -1}}, 14, cup, Xf(), false, true);
    m.lathe({{0, -1.6}, {8.4, -1.6}, {8.3, 0.8}, {7.2, 3.2}, {5, 5.2}, {2.5, 6.4}, {0, 6.8}}, 18, cream, Xf(), true);
    m.sphere(V3(0, 8.3, 0), 2.0, 10, 6, cherry);
    return m;
}

Mesh zoomout() {
    Mesh m;
    int frame = m.material("frame", 60, 62, 70), lens = m.material("lens", 170, 220, 255), handle = m.material("handle", 125, 75, 35);
    Xf at = translate(V3(-2, 2.5, 0));
    m.torusZ(7, 1.4, 24, 8, frame, at);
    m.ringZ(7.05, 0.0001, -0.4, 0.4, 24, lens, at);
    double a = -PI / 4;
    V3 from(-2 + 8.0 * std::cos(a), 2.5 + 8.0 * std::sin(a), 0), to(-2 + 16.0 * std::cos(a), 2.5 + 16.0 * std::sin(a), 0);
    m.lathe({{0, 0}, {1.5, 0}, {1.7, 1}, {0, 1}}, 10, handle, alongSegment(from, to));
    return m;
}

Mesh comet() {
    Mesh m;
    int hull = m.material("hull", 205, 205, 220), wing = m.material("wing", 60, 90, 175), engine = m.material("engine", 80, 80, 92),
        glass = m.material("glass", 90, 200, 240);
    // Nose towards -x; the engines end at the origin, where the plumes start.
    Xf alongX = rotZ(PI / 2);  // y -> -x
    m.lathe({{0, 20}, {30, 30}, {42, 90}, {40, 220}, {26, 340}, {10, 400}, {0, 420}}, 16, hull, alongX, true);
    m.lathe({{0, 0}, {24, 0}, {30, 8}, {28, 24}, {0, 24}}, 16, engine, alongX);
    m.prism({V3(-260, 30, 0), V3(-90, 150, 0), V3(-40, 150, 0), V3(-70, 30, 0)}, -6, 6, wing);
    m.prism({V3(-260, -30, 0), V3(-70, -30, 0), V3(-40, -150, 0), V3(-90, -150, 0)}, -6, 6, wing);
    // The tail fin stands up along +z (its outline is drawn in x-z).
    m.prism({V3(-150, 20, 0), V3(-40, 20, 0), V3(-20, 100, 0), V3(-80, 100, 0)}, -4, 4, wing, rotX(PI / 2));
    m.sphere(V3(-330, 0, 28), 18, 12, 8, glass, scale(1.8, 1, 1) * translate(V3(330 - 330 / 1.8, 0, 0)));
    return m;
}

// ---- props (scale 0.06) ----
// Scenery floats behind the level and must read as far away, never as ground
// a player could stand on or as a dark mass that hides a spike ball. Its
// colours are hazed most of the way towards a grey-blue air and then all set
// to the air's own lightness, keeping only a hint of their hue, and its
// surfaces are lit nearly as one, as far things look, by normals bent towards
// its up axis (which its slow turning about that axis keeps). The same props
// stand before the black starfield and the bright day sky, so the one
// lightness lies between the two.
const double kHaze[3] = {168, 176, 196};
const double kHazeAmount = 0.6, kFlatten = 0.9;

double linear(double c) {
    const double s = c / 255;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double lightness(const double c[3]) { return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]); }

Mesh distant(Mesh m) {
    const double air = lightness(kHaze);
    for (Material& mat : m.materials) {
        int* c[3] = {&mat.r, &mat.g, &mat.b};
        double hazed[3];
        for (int k = 0; k < 3; ++k) hazed[k] = *c[k] * (1 - kHazeAmount) + kHaze[k] * kHazeAmount;
        // Scale to the air's lightness: a few halvings of the step suffice.
        double lo = 0, hi = 255 / std::max({hazed[0], hazed[1], hazed[2], 1.0});
        for (int i = 0; i < 30; ++i) {
            const double k = (lo + hi) / 2, t[3] = {hazed[0] * k, hazed[1] * k, hazed[2] * k};
            (lightness(t) < air ? lo : hi) = k;
        }
        for (int k = 0; k < 3; ++k) *c[k] = (int)std::lround(std::min(255.0, hazed[k] * lo));
    }
    for (Tri& t : m.tris)
        for (Corner& c : t.c) c.n = normalised(c.n * (1 - kFlatten) + V3(0, 1, 0) * kFlatten);
    return m;
}

std::vector<double> jitterTable(uint32_t seed, int count, double amount) {
    std::vector<double> j;
    for (int i = 0; i < count; ++i) j.push_back(1.0 + amount * (hashf(i, 0, seed) * 2 - 1));
    return j;
}

Mesh platform1() {  // a floating island with a tree
    Mesh m;
    int rock = m.material("rock", 120, 95, 75), grass = m.material("grass", 85, 175, 70), bark = m.material("bark", 105, 70, 40),
        leaves = m.material("leaves", 40, 140, 60);
    std::vector<double> j = jitterTable(11, 200, 0.18);
    m.lathe({{0, -22}, {4, -18}, {10, -11}, {16, -4}, {19, -0.5}, {0, -0.5}}, 9, rock, Xf(), false, true, &j);
    m.lathe({{0, -1}, {19.5, -1}, {20, 1.2}, {0, 1.2}}, 18, grass);
    m.cylinderY(1.3, 1, 6, 8, bark, translate(V3(5, 0, -2)));
    m.lathe({{0, 5}, {5.5, 5}, {0, 17}}, 9, leaves, translate(V3(5, 0, -2)), false, true);
    return m;
}

Mesh platform2() {  // a hovering metal pad with a beacon
    Mesh m;
    int metal = m.material("metal", 115, 120, 138), trim = m.material("trim", 240, 180, 40), glow = m.material("glow", 90, 220, 255),
        lamp = m.material("lamp", 240, 60, 50);
    m.lathe({{0, -2.5}, {17, -2.5}, {18, 0}, {17, 2}, {0, 2}}, 6, metal, Xf(), false, true);
    m.lathe({{0, -5}, {7, -5}, {9, -2.4}, {0, -2.4}}, 12, trim);
    m.lathe({{0, -12}, {3.5, -9}, {5.5, -5}, {0, -5}}, 12, glow, Xf(), true);
    m.cylinderY(0.8, 2, 14, 6, trim, translate(V3(-9, 0, 0)));
    m.sphere(V3(-9, 15, 0), 1.8, 8, 6, lamp);
    return m;
}

Mesh platform4() {  // a crystal cluster on a rock
    Mesh m;
    int rock = m.material("rock", 95, 90, 105), c1 = m.material("crystal", 120, 230, 240), c2 = m.material("crystal2", 190, 120, 240);
    std::vector<double> j = jitterTable(12, 200, 0.2);
    m.lathe({{0, -12}, {8, -10}, {13, -4}, {12, 1}, {0, 3}}, 8, rock, Xf(), false, true, &j);
    struct C {
        double len, r, tiltZ, tiltX;
        int mat;
    } cs[] = {{20, 3.2, 0, 0, c1}, {14, 2.4, 0.55, 0.2, c2}, {13, 2.2, -0.6, -0.1, c1}, {10, 2.0, 0.2, 0.7, c2}, {11, 2.0, -0.25, -0.75, c1}};
    for (const C& c : cs)
        m.lathe({{0, -2}, {c.r, -1}, {c.r, c.len - c.r * 1.5}, {0, c.len}}, 6, c.mat, rotX(c.tiltX) * rotZ(c.tiltZ), false, true);
    return m;
}

Mesh platform3() {  // a tall rock pillar with a broken column on top
    Mesh m;
    int rock = m.material("rock", 135, 120, 100), moss = m.material("moss", 95, 150, 70), marble = m.material("marble", 225, 220, 210);
    std::vector<double> j = jitterTable(13, 300, 0.2);
    m.lathe({{0, -24}, {5, -20}, {8, -10}, {9, 0}, {10, 8}, {11, 10}, {0, 10.5}}, 8, rock, Xf(), false, true, &j);
    m.lathe({{0, 9.8}, {11.5, 9.8}, {11.8, 11.5}, {0, 11.5}}, 16, moss);
    m.lathe({{0, 11}, {3.2, 11}, {3.2, 21}, {0, 23}}, 10, marble, Xf(), false, true);
    m.box(V3(-4.5, 11, -4.5), V3(4.5, 12.5, 4.5), marble);
    return m;
}

Mesh umbrella() {
    Mesh m;
    int cloth = m.material("cloth", 220, 40, 55), cloth2 = m.material("cloth2", 245, 245, 245), stick = m.material("stick", 110, 70, 40);
    // Alternate panels in two colours: each panel a thin closed wedge of the canopy.
    const int panels = 8;
    for (int k = 0; k < panels; ++k) {
        double a0 = 2 * PI * k / panels, a1 = 2 * PI * (k + 1) / panels;
        V3 apexLow(0, 9.2, 0), apexHigh(0, 10.2, 0);
        V3 r0(14 * std::cos(a0), 3.0, 14 * std::sin(a0)), r1(14 * std::cos(a1), 3.0, 14 * std::sin(a1));
        V3 r0h = r0 + V3(0, 0.7, 0), r1h = r1 + V3(0, 0.7, 0);
        int mat = k % 2 ? cloth : cloth2;
        Mesh p;
        p.material(k % 2 ? "cloth" : "cloth2", 0, 0, 0);
        V3 centre = (apexLow + apexHigh + r0 + r1 + r0h + r1h) * (1.0 / 6);
        auto tri = [&](const V3& a, const V3& b, const V3& c) {
            Corner x, y, z;
            V3 n = normalised(cross(b - a, c - a));
            if (dot(n, (a + b + c) * (1.0 / 3) - centre) < 0) n = n * -1;
            x.p = a, y.p = b, z.p = c;
            x.n = y.n = z.n = n;
            m.addTri(x, y, z, mat, n);
        };
        tri(apexHigh, r0h, r1h);      // top
        tri(apexLow, r1, r0);         // underside
        tri(r0, r1, r1h), tri(r0, r1h, r0h);  // rim
        tri(apexLow, r0, r0h), tri(apexLow, r0h, apexHigh);  // side walls
        tri(apexLow, r1h, r1), tri(apexLow, apexHigh, r1h);
    }
    m.cylinderY(0.6, -12, 10.5, 8, stick);
    m.box(V3(-0.6, -13.2, -0.6), V3(3.4, -12, 0.6), stick);
    m.box(V3(2.2, -13.2, -0.6), V3(3.4, -10.5, 0.6), stick);
    return m;
}

struct CowColours {
    int body[3], spots[3], head[3], snout[3], legs[3];
};

Mesh cow(const CowColours& c) {
    Mesh m;
    int body = m.material("body", c.body[0], c.body[1], c.body[2]);
    int spots = m.material("spots", c.spots[0], c.spots[1], c.spots[2]);
    int head = m.material("head", c.head[0], c.head[1], c.head[2]);
    int snout = m.material("snout", c.snout[0], c.snout[1], c.snout[2]);
    int legs = m.material("legs", c.legs[0], c.legs[1], c.legs[2]);
    int horn = m.material("horn", 235, 225, 190);
    int eye = m.material("eye", 20, 20, 25);
    const double dx = -4;  // centre the whole cow on the origin
    auto B = [&](double x0, double y0, double z0, double x1, double y1, double z1, int mat) {
        m.box(V3(x0 + dx, y0, z0), V3(x1 + dx, y1, z1), mat);
    };
    B(-12, -3, -6, 12, 6, 6, body);
    B(-6, 1, 5.95, 2, 5, 6.4, spots);
    B(4, -2, 5.95, 9, 3, 6.4, spots);
    B(-9, -1, -6.4, -3, 4.5, -5.95, spots);
    B(3, 2, -6.4, 10, 5.5, -5.95, spots);
    B(-4, 5.95, -3, 3, 6.4, 2, spots);
    B(12, 0, -4, 19, 8, 4, head);
    B(18.5, 0, -3.5, 21.5, 4, 3.5, snout);
    B(19.5, 5, 1.5, 20, 6.5, 3, eye);
    B(19.5, 5, -3, 20, 6.5, -1.5, eye);
    B(13.5, 8, 2, 15, 10.5, 3.2, horn);
    B(13.5, 8, -3.2, 15, 10.5, -2, horn);
    for (double lx : {-9.0, 7.0})
        for (double lz : {-4.5, 1.5}) B(lx, -13, lz, lx + 3, -3, lz + 3, legs);
    B(-13.5, -1, -0.6, -12, 4, 0.6, legs);
    B(-2, -4.5, -2, 2, -3, 2, snout);
    return m;
}

Mesh cowPlain() { return cow({{245, 245, 240}, {30, 30, 35}, {245, 245, 240}, {240, 170, 170}, {230, 230, 225}}); }

Mesh cowZesty() {  // dressed for the rain, with its own umbrella
    Mesh m = cow({{250, 210, 40}, {230, 180, 30}, {245, 245, 240}, {240, 170, 170}, {60, 60, 70}});
    // The stick stands on the cow's back; kept low and small, so the prop
    // reaches no further from its centre than the other props and stays
    // behind the level's walls however it turns.
    m.append(umbrella(), translate(V3(0, 14, 0)) * scale(0.65, 0.65, 0.65));
    return m;
}

Mesh cowPsycho() { return cow({{230, 40, 200}, {120, 255, 60}, {40, 220, 240}, {255, 240, 60}, {255, 130, 30}}); }

Mesh ufo() {
    Mesh m;
    int hull = m.material("hull", 170, 175, 192), dome = m.material("dome", 120, 230, 200), lamp = m.material("lamp", 255, 225, 70),
        under = m.material("under", 90, 92, 110);
    m.lathe({{0, -1}, {10, -1.5}, {21, 0}, {19, 1.6}, {9, 3}, {0, 3.2}}, 24, hull, Xf(), true);
    m.lathe({{0, -4.5}, {6, -4.5}, {9, -1.2}, {0, -1.2}}, 16, under);
    m.sphere(V3(0, 3, 0), 7.5, 16, 10, dome, scale(1, 0.8, 1));
    for (int k = 0; k < 10; ++k) {
        double a = 2 * PI * k / 10;
        m.sphere(V3(17 * std::cos(a), 0.6, 17 * std::sin(a)), 1.4, 8, 5, lamp);
    }
    return m;
}

}  // namespace

bool makeModels(const std::string& dir) {
    struct Item {
        const char* name;
        Mesh mesh;
    };
    std::vector<Item> items = {
        {"killer", killer()},       {"halfship", halfship()},   {"shield", shield()},
        {"exit", exitModel()},      {"exitblinkers", exitBlinkers()}, {"coin", coin()},
        {"ultralong", ultralong()}, {"megahealth", megahealth()}, {"megahealthplasma", megahealthPlasma()},
        {"arrow", arrow()},         {"nograv", nograv()},       {"Propeller", propeller()},
        {"muffin", muffin()},       {"start", startModel()},    {"zoomout", zoomout()},
        {"comet", comet()},         {"platform1", distant(platform1())}, {"platform2", distant(platform2())},
        {"platform4", distant(platform4())}, {"platform3", distant(platform3())}, {"umbrella", distant(umbrella())},
        {"Cow", distant(cowPlain())}, {"ufo", distant(ufo())}, {"CowZesty", distant(cowZesty())},
        {"CowPsycho", distant(cowPsycho())},
    };
    bool ok = true;
    for (const Item& it : items) ok &= writeAn8(dir + "/" + it.name + ".an8", it.name, it.mesh);
    // The program opens both spellings when it converts scenes on a
    // case-sensitive disk; the package holds only "comet".
    ok &= writeAn8(dir + "/Comet.an8", "Comet", comet());
    // The debris: each piece alone, in the ship's frame.
    std::string debris = dir + "/Broken Ship";
    mkdir(debris.c_str(), 0755);
    std::vector<Piece> pieces = shipPieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
        Mesh m;
        addPiece(m, pieces[i]);
        char name[32];
        std::snprintf(name, sizeof name, "part%zu", i + 1);
        ok &= writeAn8(debris + "/" + name + ".an8", name, m);
    }
    return ok;
}
