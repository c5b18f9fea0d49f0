// The map of fully transparent cells that lets a blended layer leave them out:
// which cells count as clear (with the texel of margin that filtering reads,
// across the picture's edges too) and which pictures get no map at all.
#include "alphagrid.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

using Qor::AlphaGrid;

namespace {

// A w x h picture of `bpp` bytes per pixel, alpha last as the renderer uploads
// it, with alpha 255 where `opaque(x, y)` holds and 0 elsewhere.
SDL_Surface* picture(int bpp, int w, int h, const std::function<bool(int, int)>& opaque) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp * 8, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = (unsigned char*)s->pixels + y * s->pitch + x * bpp;
            for (int i = 0; i < bpp; ++i) p[i] = 200;
            if (bpp == 2 || bpp == 4) p[bpp - 1] = opaque(x, y) ? 255 : 0;
        }
    return s;
}

using Cells = std::set<std::pair<int, int>>;

// The cells (column, row) that are not clear.
Cells drawnCells(const AlphaGrid& g) {
    Cells out;
    for (int row = 0; row < g.rows; ++row)
        for (int column = 0; column < g.columns; ++column)
            if (!g.isClear(column, row)) out.insert({column, row});
    return out;
}

}  // namespace

TEST(AlphaGrid, ACellIsClearOnlyWhenNoTexelItsSamplesCanReadShowsAnything) {
    struct Case {
        const char* what;
        int bpp;
        std::function<bool(int, int)> opaque;
        Cells drawn;
    };
    // 64 x 64 texels in 8 x 8 cells of 8 texels.
    const Case cases[] = {
        // Texel 40 is the first of cell 5 and, one texel beyond its edge, read by cell 4.
        {"one texel on a cell's first row and column",
         4,
         [](int x, int y) { return x == 40 && y == 40; },
         {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
        {"one texel inside a cell", 4, [](int x, int y) { return x == 13 && y == 50; }, {{1, 6}}},
        // The last texel of cell 2 is read by cell 3 too.
        {"one texel on a cell's last column",
         4,
         [](int x, int y) { return x == 23 && y == 3; },
         {{2, 0}, {3, 0}}},
        // The texture repeats: the corner texel is read by the cells of the opposite edges.
        {"the corner texel",
         4,
         [](int x, int y) { return x == 0 && y == 0; },
         {{0, 0}, {7, 0}, {0, 7}, {7, 7}}},
        {"luminance with alpha", 2, [](int x, int y) { return x == 13 && y == 50; }, {{1, 6}}},
    };
    for (const Case& c : cases) {
        SDL_Surface* s = picture(c.bpp, 64, 64, c.opaque);
        const AlphaGrid g = AlphaGrid::of(s, 8);
        SDL_FreeSurface(s);
        ASSERT_EQ(g.columns, 8) << c.what;
        ASSERT_EQ(g.rows, 8) << c.what;
        EXPECT_EQ(drawnCells(g), c.drawn) << c.what;
    }
}

TEST(AlphaGrid, PicturesWithoutAClearCellOrWhoseUploadRescalesThemHaveNoMap) {
    struct Case {
        const char* what;
        int bpp, w, h, cells;
    };
    const Case cases[] = {
        {"no alpha", 3, 64, 64, 8},
        {"luminance only", 1, 64, 64, 8},
        {"not a power of two wide", 4, 48, 64, 8},
        {"not a power of two high", 4, 64, 96, 8},
        {"fewer texels than cells", 4, 4, 4, 8},
    };
    for (const Case& c : cases) {
        SDL_Surface* s = picture(c.bpp, c.w, c.h, [](int, int) { return false; });
        EXPECT_TRUE(AlphaGrid::of(s, c.cells).empty()) << c.what;
        SDL_FreeSurface(s);
    }
    // Something shows in every cell.
    SDL_Surface* dotted = picture(4, 64, 64, [](int x, int y) { return x % 8 == 4 && y % 8 == 4; });
    EXPECT_TRUE(AlphaGrid::of(dotted, 8).empty());
    SDL_FreeSurface(dotted);
    EXPECT_TRUE(AlphaGrid::of(nullptr).empty());
}
