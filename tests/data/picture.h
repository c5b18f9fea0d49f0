#pragma once
// A decoded picture as RGBA bytes, first row at the bottom, read through the
// game's own image loader.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image.h"
#include "readfile.h"

namespace datatest {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[((size_t)y * w + x) * 4]; }
    // Same, with y counted from the top as in a picture viewer.
    const uint8_t* fromTop(int x, int y) const { return at(x, h - 1 - y); }
};

inline std::string extensionOf(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

inline bool decodePicture(Qor::ReadFile* file, const std::string& path, Picture& out) {
    Qor::Image img;
    if (!img.loadFromFile(file, extensionOf(path), 4) || !img.surface) return false;
    SDL_Surface* s = img.surface;
    out.w = s->w;
    out.h = s->h;
    out.rgba.resize((size_t)s->w * s->h * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(&out.rgba[(size_t)y * s->w * 4], (uint8_t*)s->pixels + (size_t)y * s->pitch, (size_t)s->w * 4);
    SDL_FreeSurface(s);
    return true;
}

inline bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace datatest
