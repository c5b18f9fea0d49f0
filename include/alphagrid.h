#pragma once
// A coarse map of where a picture is fully transparent. A blended layer drawn
// over the whole screen (menu foregrounds, the logo) can leave those parts out:
// with alpha 0 they change no pixel, and the software rasteriser pays for every
// pixel it is asked to fill.
#include <cstddef>
#include <vector>

struct SDL_Surface;

namespace Qor {

struct AlphaGrid {
    int columns = 0, rows = 0;
    // columns x rows flags, bottom row first like the texture's rows: 1 where
    // every texel that a bilinear sample inside the cell can read has alpha 0.
    std::vector<unsigned char> clear;

    bool empty() const { return clear.empty(); }
    bool isClear(int column, int row) const {
        return clear[(std::size_t)row * (std::size_t)columns + (std::size_t)column] != 0;
    }

    // From a picture as the renderer uploads it (rows bottom first, alpha the
    // last of 2 or 4 bytes per pixel), cut into cells x cells. Empty when the
    // picture has no alpha, is not a power of two on each side (the upload
    // rescales those) or has no clear cell.
    static AlphaGrid of(const SDL_Surface* picture, int cells = 32);
};

}  // namespace Qor
