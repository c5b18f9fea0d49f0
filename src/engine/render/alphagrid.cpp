#include "alphagrid.h"

#include <SDL.h>

namespace Qor {

namespace {

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The first texel of cell `i` of `cells` over `size` texels.
int cellStart(int i, int size, int cells) { return (int)((long long)i * size / cells); }

}  // namespace

AlphaGrid AlphaGrid::of(const SDL_Surface* picture, int cells) {
    AlphaGrid grid;
    if (!picture || !picture->pixels || cells < 1) return grid;
    const int bpp = picture->format->BytesPerPixel;
    const int w = picture->w, h = picture->h;
    if ((bpp != 2 && bpp != 4) || !powerOfTwo(w) || !powerOfTwo(h) || w < cells || h < cells) return grid;

    // Per texel row, which texels are not fully transparent.
    std::vector<unsigned char> seen((size_t)w * (size_t)h);
    const unsigned char* pixels = (const unsigned char*)picture->pixels;
    for (int y = 0; y < h; ++y) {
        const unsigned char* alpha = pixels + (size_t)y * (size_t)picture->pitch + (size_t)(bpp - 1);
        for (int x = 0; x < w; ++x)
            seen[(size_t)y * (size_t)w + (size_t)x] = alpha[(size_t)x * (size_t)bpp] != 0;
    }

    grid.columns = grid.rows = cells;
    grid.clear.assign((size_t)cells * (size_t)cells, 0);
    bool any = false;
    for (int row = 0; row < cells; ++row) {
        const int y0 = cellStart(row, h, cells), y1 = cellStart(row + 1, h, cells);
        for (int column = 0; column < cells; ++column) {
            const int x0 = cellStart(column, w, cells), x1 = cellStart(column + 1, w, cells);
            // A sample inside the cell filters the texels one beyond its edges,
            // across the picture's edges too (the textures repeat).
            bool clear = true;
            for (int y = y0 - 1; clear && y <= y1; ++y) {
                const size_t base = (size_t)((y + h) % h) * (size_t)w;
                for (int x = x0 - 1; x <= x1; ++x)
                    if (seen[base + (size_t)((x + w) % w)]) {
                        clear = false;
                        break;
                    }
            }
            grid.clear[(size_t)row * (size_t)cells + (size_t)column] = clear;
            any = any || clear;
        }
    }
    if (!any) grid = AlphaGrid();
    return grid;
}

}  // namespace Qor
