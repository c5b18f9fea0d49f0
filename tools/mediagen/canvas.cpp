/*
 * Does the pixel arithmetic of painting on straight-alpha colours. Blending, resizing and blurring
 * weigh each colour by its alpha and divide the alpha out again at the end, so that the hidden
 * colour of transparent pixels does not tint the result. Resizing draws its samples through the
 * bilinear lookup, and both blurs share one box pass that differs only in its edge rule.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float smoothstep(float e0, float e1, float x) {
    // The two edges must differ, as their distance is the divisor. With e0 above e1 the curve
    // falls instead of rising.
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return Rgba(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t);
}

Rgba ramp(const std::vector<Rgba>& stops, float t) {
    t = clamp01(t) * (float)(stops.size() - 1);
    // Needs at least two stops. The cap lets t = 1 reach the last stop as the full end of the last
    // segment; with three stops, t = 0.75 becomes 1.5, halfway between stops 1 and 2.
    int i = std::min((int)t, (int)stops.size() - 2);
    return mix(stops[i], stops[i + 1], t - (float)i);
}

Canvas::Canvas(int w_, int h_, Rgba fill) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}

const Rgba& Canvas::wrap(int x, int y) const {
    x %= w;
    y %= h;
    // The remainder keeps the sign of x: with w = 8, x = -1 stays -1 here and becomes 7.
    if (x < 0) x += w;
    if (y < 0) y += h;
    return at(x, y);
}

Rgba Canvas::sample(float x, float y) const {
    // Clamping before the cast keeps both indices inside the picture; in the last column x1 equals
    // x0, so the pixel mixes with itself.
    x = std::max(0.0f, std::min(x, (float)w - 1));
    y = std::max(0.0f, std::min(y, (float)h - 1));
    int x0 = (int)x, y0 = (int)y;
    int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    float fx = x - x0, fy = y - y0;
    return mix(mix(at(x0, y0), at(x1, y0), fx), mix(at(x0, y1), at(x1, y1), fx), fy);
}

void Canvas::blend(int x, int y, const Rgba& c, float cover) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    float sa = clamp01(c.a * cover);
    if (sa <= 0) return;
    Rgba& d = at(x, y);
    // Half-opaque paint over a half-opaque pixel gives 0.5 + 0.5 * 0.5 = 0.75. The colours below
    // are divided by this to be straight again.
    float oa = sa + d.a * (1 - sa);
    if (oa <= 0) return;
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
    d.a = oa;
}

void Canvas::draw(const Canvas& src, int ox, int oy, float opacity) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) blend(ox + x, oy + y, src.at(x, y), opacity);
}

Canvas Canvas::resized(int nw, int nh) const {
    Canvas out(nw, nh);
    float sx = (float)w / nw, sy = (float)h / nh;
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // Average premultiplied colour over the source footprint.
            int n = std::max(1, (int)std::ceil(sx)), m = std::max(1, (int)std::ceil(sy));
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < n; ++i) {
                    // Spreads the samples evenly over the footprint; the -0.5 moves from pixel
                    // edges to pixel centres. Halving a picture, x = 0 samples source columns 0
                    // and 1.
                    float fx = (x + (i + 0.5f) / n) * sx - 0.5f;
                    float fy = (y + (j + 0.5f) / m) * sy - 0.5f;
                    Rgba c = sample(fx, fy);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            Rgba& o = out.at(x, y);
            if (a > 0) {
                o.r = r / a;
                o.g = g / a;
                o.b = b / a;
            }
            // Transparent samples count here though they add no colour, so edges of a shape turn
            // soft rather than dark.
            o.a = a / (n * m);
        }
    return out;
}

namespace {
// One box pass along rows (horizontal) or columns; `wrapEdges` picks the edge rule.
void boxPass(Canvas& c, int radius, bool horizontal, bool wrapEdges) {
    int len = horizontal ? c.w : c.h, lines = horizontal ? c.h : c.w;
    std::vector<Rgba> line(len);
    float norm = 1.0f / (2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto get = [&](int i) -> Rgba {
            if (wrapEdges) {
                i %= len;
                if (i < 0) i += len;
            } else if (i < 0 || i >= len) {
                return Rgba(0, 0, 0, 0);
            }
            const Rgba& p = horizontal ? c.at(i, l) : c.at(l, i);
            return Rgba(p.r * p.a, p.g * p.a, p.b * p.a, p.a);
        };
        // The window starts centred on pixel 0 and then slides, adding one pixel and dropping one
        // per step, so the cost per pixel does not grow with the radius.
        Rgba sum;
        for (int i = -radius; i <= radius; ++i) {
            Rgba p = get(i);
            sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
        }
        for (int i = 0; i < len; ++i) {
            // Results wait in a separate line because the window still has to read the old pixels
            // behind it.
            line[i] = sum;
            Rgba in = get(i + radius + 1), out = get(i - radius);
            sum.r += in.r - out.r, sum.g += in.g - out.g, sum.b += in.b - out.b, sum.a += in.a - out.a;
        }
        for (int i = 0; i < len; ++i) {
            Rgba& d = horizontal ? c.at(i, l) : c.at(l, i);
            float a = line[i].a * norm;
            // Where almost no alpha is left the old colour stays, as dividing by it would only
            // magnify rounding errors.
            if (a > 1e-6f) {
                d.r = line[i].r * norm / a;
                d.g = line[i].g * norm / a;
                d.b = line[i].b * norm / a;
            }
            d.a = a;
        }
    }
}
}  // namespace

void Canvas::blurWrapped(int radius) {
    // Three box passes in a row come close to a Gaussian blur.
    for (int k = 0; k < 3; ++k) {
        boxPass(*this, radius, true, true);
        boxPass(*this, radius, false, true);
    }
}

void Canvas::blurClamped(int radius) {
    for (int k = 0; k < 3; ++k) {
        boxPass(*this, radius, true, false);
        boxPass(*this, radius, false, false);
    }
}

void Canvas::toGrey() {
    for (Rgba& p : px) {
        // The weights add up to 1, so white stays white; alpha is left alone.
        float l = clamp01(0.299f * p.r + 0.587f * p.g + 0.114f * p.b);
        p.r = p.g = p.b = l;
    }
}
