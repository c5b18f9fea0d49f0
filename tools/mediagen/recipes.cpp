/*
 * Fills canvases from a colour function, offers distance and colour maths for such functions, and
 * saves finished pictures. The three savers take the same path: build the full name, create its
 * folders, then hand the canvas to a format writer and return its result.
 */
#include "recipes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

Canvas shade(int w, int h, const std::function<Rgba(float, float)>& f) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.at(x, y) = f((x + 0.5f) / w, (y + 0.5f) / h);
    return c;
}

float sdRoundRect(float x, float y, float cx, float cy, float hw, float hh, float r) {
    // On the middle of the right edge with r = 2, qx is 2 and qy is negative, so the result is 2 -
    // 2 = 0.
    float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

Rgba hsv(float h, float s, float v, float a) {
    // Hue counts in turns and wraps: 1.25 gives the same colour as 0.25.
    h = h - std::floor(h);
    float r = std::fabs(h * 6 - 3) - 1, g = 2 - std::fabs(h * 6 - 2), b = 2 - std::fabs(h * 6 - 4);
    r = clamp01(r), g = clamp01(g), b = clamp01(b);
    return Rgba(v * (1 - s + s * r), v * (1 - s + s * g), v * (1 - s + s * b), a);
}

Rgba scaleRgb(const Rgba& c, float k) { return Rgba(c.r * k, c.g * k, c.b * k, c.a); }

// Creates the folders of `path` below `root`, one level at a time.
static std::string prepare(const std::string& root, const std::string& name) {
    std::string full = root + "/" + name;
    // Starts past the root, which must already exist; the last part is the file name and gets no
    // folder.
    for (size_t i = root.size() + 1; i < full.size(); ++i)
        if (full[i] == '/') mkdir(full.substr(0, i).c_str(), 0755);
    return full;
}

bool saveJpg(const std::string& root, const std::string& name, const Canvas& c) {
    return writeJpeg(prepare(root, name), c);
}

bool savePng(const std::string& root, const std::string& name, const Canvas& c, PngKind kind) {
    return writePng(prepare(root, name), c, kind);
}

bool saveTga(const std::string& root, const std::string& name, const Canvas& c) {
    return writeTga(prepare(root, name), c);
}
