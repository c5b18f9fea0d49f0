#pragma once
// How well text reads on read-back pixels: the WCAG contrast ratio of the text
// against the pixels behind it, and whether the text stays inside the artwork
// drawn for it. Works on RGBA rows as glReadPixels returns them (bottom row
// first), in window pixels.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vwtest {

inline double linearChannel(int c) {
    static const std::vector<double> table = [] {
        std::vector<double> t(256);
        for (int i = 0; i < 256; ++i) {
            const double s = i / 255.0;
            t[i] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[std::min(255, std::max(0, c))];
}
// WCAG relative luminance of an sRGB pixel.
inline double luminance(const unsigned char* p) {
    return 0.2126 * linearChannel(p[0]) + 0.7152 * linearChannel(p[1]) + 0.0722 * linearChannel(p[2]);
}
inline double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Inclusive rectangle of window pixels.
struct PixelRect {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

struct TextReading {
    int inkPixels = 0;
    int inkOutside = 0;            // ink outside the artwork's inner rectangle
    double worst = 1e9;            // lowest contrast of the ink against a ground pixel
    int worstX = -1, worstY = -1;  // that ground pixel
    // What the eye takes in: the text's median pixel against the mean of its
    // ground. Thin letters whose cores the glyph page's smoothing and smaller
    // mip-maps dim fall short here, though one fully covered pixel may still
    // reach the bound in `worst`.
    double typical = 0;
    double inkLum = 0;            // the ink's tone that was measured (the light one for two tones)
    double inkDark = 0;           // with two tones: the dark one
    double groundMean = 0;        // mean luminance of the ground
    double toneAgainstMean = 0;   // contrast of the measured tone(s) against the ground's mean
};

// Which luminance of the ink is measured. Text is one colour whose edges blend
// into the ground, so its own colour is its most extreme pixel (share 0). A
// shape that must be seen is seen by a part of it, not by one pixel: its tone
// is the luminance that `share` of its pixels reach. A shape with a light and
// a dark part (a rim round a dark body) stands out where either part does, so
// with `twoTones` each ground pixel meets the better of the two.
struct InkTones {
    double share = 0;
    bool twoTones = false;
};

struct TextFrame {
    const std::vector<unsigned char>* shown;   // the screen as drawn
    const std::vector<unsigned char>* ground;  // the same screen without its text, or null
    int width, height;
};

// The text's pixels: those of `search` that `isInk` accepts and, given a
// frame without the text, that the text changed. One flag per window pixel.
inline std::vector<char> inkMask(const TextFrame& f, const PixelRect& search,
                                 const std::function<bool(const unsigned char*)>& isInk) {
    auto at = [&](const std::vector<unsigned char>& px, int x, int y) {
        return &px[((size_t)y * f.width + x) * 4];
    };
    std::vector<char> ink((size_t)f.width * f.height, 0);
    for (int y = std::max(0, search.y0); y <= std::min(f.height - 1, search.y1); ++y)
        for (int x = std::max(0, search.x0); x <= std::min(f.width - 1, search.x1); ++x) {
            const unsigned char* a = at(*f.shown, x, y);
            if (!isInk(a)) continue;
            if (f.ground) {
                const unsigned char* b = at(*f.ground, x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24) continue;
            }
            ink[(size_t)y * f.width + x] = 1;
        }
    return ink;
}

// The smallest rectangle around the text's pixels in `search`, grown by
// `margin` on every side: the text's own surroundings, wherever the drawing
// put it. Empty (x1 < x0) when there is no text.
inline PixelRect inkBounds(const TextFrame& f, const PixelRect& search,
                           const std::function<bool(const unsigned char*)>& isInk, int margin) {
    const std::vector<char> ink = inkMask(f, search, isInk);
    PixelRect r{f.width, f.height, -1, -1};
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (ink[(size_t)y * f.width + x])
                r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
    if (r.x1 < r.x0) return r;
    return {r.x0 - margin, r.y0 - margin, r.x1 + margin, r.y1 + margin};
}

// Ink is every pixel of `search` that `isInk` accepts (and, given a frame
// without the text, that the text changed). The ground is the rest of the
// artwork's inner rectangle `box` on rows that carry ink, `margin` pixels clear
// of the ink, taken from the frame without the text when there is one (so
// neither the letters nor their shadows count as ground).
inline TextReading readText(const TextFrame& f, const PixelRect& box, const PixelRect& search,
                            const std::function<bool(const unsigned char*)>& isInk, int margin,
                            const InkTones& tones = InkTones()) {
    const std::vector<unsigned char>& shown = *f.shown;
    const std::vector<unsigned char>& ground = f.ground ? *f.ground : shown;
    auto at = [&](const std::vector<unsigned char>& px, int x, int y) {
        return &px[((size_t)y * f.width + x) * 4];
    };
    const std::vector<char> ink = inkMask(f, search, isInk);
    TextReading out;
    std::vector<double> inkLuminances;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (ink[(size_t)y * f.width + x]) {
                ++out.inkPixels;
                if (!box.contains(x, y)) ++out.inkOutside;
                inkLuminances.push_back(luminance(at(shown, x, y)));
            }
    if (out.inkPixels == 0) return out;
    std::sort(inkLuminances.begin(), inkLuminances.end());
    const size_t reach = std::min(inkLuminances.size() - 1, (size_t)(tones.share * inkLuminances.size()));
    const double inkMin = inkLuminances[reach], inkMax = inkLuminances[inkLuminances.size() - 1 - reach];
    auto nearInk = [&](int x, int y) {
        for (int dy = -margin; dy <= margin; ++dy)
            for (int dx = -margin; dx <= margin; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx >= 0 && xx < f.width && yy >= 0 && yy < f.height && ink[(size_t)yy * f.width + xx])
                    return true;
            }
        return false;
    };
    std::vector<int> groundPixels;  // x, y pairs
    double groundSum = 0;
    for (int y = std::max(0, box.y0); y <= std::min(f.height - 1, box.y1); ++y) {
        bool rowHasInk = false;
        for (int x = std::max(0, box.x0); x <= std::min(f.width - 1, box.x1) && !rowHasInk; ++x)
            rowHasInk = ink[(size_t)y * f.width + x];
        if (!rowHasInk) continue;
        for (int x = std::max(0, box.x0); x <= std::min(f.width - 1, box.x1); ++x)
            if (!nearInk(x, y)) {
                groundPixels.push_back(x);
                groundPixels.push_back(y);
                groundSum += luminance(at(ground, x, y));
            }
    }
    if (groundPixels.empty()) return out;
    // The text's own colour is where its letters cover a pixel fully: the ink
    // pixel farthest from the ground (edges blend towards the ground).
    const double groundMean = groundSum / (groundPixels.size() / 2);
    const double inkLum = tones.twoTones || inkMax - groundMean > groundMean - inkMin ? inkMax : inkMin;
    out.typical = contrastRatio(inkLuminances[inkLuminances.size() / 2], groundMean);
    out.inkLum = inkLum;
    out.inkDark = tones.twoTones ? inkMin : inkLum;
    out.groundMean = groundMean;
    out.toneAgainstMean = contrastRatio(inkLum, groundMean);
    if (tones.twoTones) out.toneAgainstMean = std::max(out.toneAgainstMean, contrastRatio(inkMin, groundMean));
    for (size_t i = 0; i < groundPixels.size(); i += 2) {
        const int x = groundPixels[i], y = groundPixels[i + 1];
        const double g = luminance(at(ground, x, y));
        double c = contrastRatio(inkLum, g);
        if (tones.twoTones) c = std::max(c, contrastRatio(inkMin, g));
        if (c < out.worst) out.worst = c, out.worstX = x, out.worstY = y;
    }
    return out;
}

}  // namespace vwtest
