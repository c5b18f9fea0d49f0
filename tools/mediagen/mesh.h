#pragma once
// Triangle meshes built from closed solids, and their ".an8" scene form.
// Triangles are stored counter-clockwise seen from outside; the scene writer
// lists corners the other way round, because the scene converter fans faces
// with reversed winding.
#include <cstdint>
#include <string>
#include <vector>

struct V3 {
    double x = 0, y = 0, z = 0;
    V3() {}
    V3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    V3 operator+(const V3& o) const { return V3(x + o.x, y + o.y, z + o.z); }
    V3 operator-(const V3& o) const { return V3(x - o.x, y - o.y, z - o.z); }
    V3 operator*(double k) const { return V3(x * k, y * k, z * k); }
};
double dot(const V3& a, const V3& b);
V3 cross(const V3& a, const V3& b);
V3 normalised(const V3& a);

// Affine transform: rows of a 3 x 4 matrix.
struct Xf {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    V3 point(const V3& p) const;
    V3 normal(const V3& n) const;  // inverse transpose, normalised
    Xf operator*(const Xf& o) const;  // this after o
};
Xf translate(const V3& t);
Xf scale(double sx, double sy, double sz);
Xf rotX(double a);
Xf rotY(double a);
Xf rotZ(double a);
// Maps the y axis onto the segment from `a` to `b` (length included).
Xf alongSegment(const V3& a, const V3& b);

struct Corner {
    V3 p, n;
    double u = 0, v = 0;
};
struct Tri {
    Corner c[3];
    int mat = 0;
};

struct Material {
    std::string name;
    int r, g, b;
    std::string texture;  // texture name, empty for none
};

struct Mesh {
    std::vector<Material> materials;
    std::vector<Tri> tris;

    int material(const std::string& name, int r, int g, int b, const std::string& texture = "");

    // Adds a triangle, turned so that its face normal agrees with `outward`.
    void addTri(Corner a, Corner b, Corner c, int mat, const V3& outward);

    // Solids (all closed), each placed by `xf`.
    void box(const V3& lo, const V3& hi, int mat, const Xf& xf = Xf());
    // A star-shaped outline (x, y pairs, any order around) extruded from z0 to z1;
    // `top` optionally gives per-vertex top heights instead of z1.
    void prism(const std::vector<V3>& outline, double z0, double z1, int mat, const Xf& xf = Xf(),
               const std::vector<double>* top = nullptr);
    // Surface of revolution about y: profile points (r, y) from the bottom of the
    // axis round to the top (first and last with r = 0). smooth: normals blended
    // between bands; faceted: one normal per quad.
    void lathe(const std::vector<std::pair<double, double>>& profile, int segments, int mat, const Xf& xf = Xf(),
               bool smooth = false, bool faceted = false, const std::vector<double>* jitter = nullptr,
               double uRepeat = 1);
    void sphere(const V3& c, double r, int segments, int rings, int mat, const Xf& xf = Xf());
    void cylinderY(double r, double y0, double y1, int segments, int mat, const Xf& xf = Xf());
    // Cone from a base disc of radius r at `a` to its apex at `apex`.
    void cone(const V3& a, const V3& apex, double r, int segments, int mat);
    // Ring about the z axis: rIn..rOut, z0..z1.
    void ringZ(double rOut, double rIn, double z0, double z1, int segments, int mat, const Xf& xf = Xf());
    void torusZ(double R, double r, int segU, int segV, int mat, const Xf& xf = Xf());

    // Appends another mesh's materials (by name) and triangles.
    void append(const Mesh& o, const Xf& xf = Xf());
};

// Writes the scene; false when the file cannot be written.
bool writeAn8(const std::string& path, const std::string& objectName, const Mesh& mesh);
