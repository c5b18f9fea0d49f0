#pragma once
// A floating-point RGBA picture (straight alpha, 0..1), row 0 at the top, with
// the few painting operations the texture recipes need.
#include <cstddef>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    Rgba() {}
    Rgba(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
};

Rgba mix(const Rgba& x, const Rgba& y, float t);
// Linear ramp through evenly spaced stops, t clamped to 0..1.
Rgba ramp(const std::vector<Rgba>& stops, float t);
float clamp01(float v);
float smoothstep(float e0, float e1, float x);

class Canvas {
public:
    Canvas(int w, int h, Rgba fill = Rgba());
    int w, h;
    std::vector<Rgba> px;

    Rgba& at(int x, int y) { return px[(std::size_t)y * w + x]; }
    const Rgba& at(int x, int y) const { return px[(std::size_t)y * w + x]; }
    // Wrapped fetch, for seamless filters.
    const Rgba& wrap(int x, int y) const;
    // Bilinear sample at pixel coordinates, clamped at the edges.
    Rgba sample(float x, float y) const;

    // Paints `c` over the pixel with coverage `cover` (0..1).
    void blend(int x, int y, const Rgba& c, float cover);
    // Paints another canvas over this one at (ox, oy).
    void draw(const Canvas& src, int ox, int oy, float opacity = 1);
    // Box-filtered resize (area average when shrinking, bilinear when growing).
    Canvas resized(int nw, int nh) const;
    // Seamless blur: separable box blur run three times, wrapping at the edges.
    void blurWrapped(int radius);
    // Blur that treats outside pixels as transparent (for glows and shadows).
    void blurClamped(int radius);
    // Sets R = G = B to the pixel's luminance (pictures stored as grey + alpha).
    void toGrey();
};
