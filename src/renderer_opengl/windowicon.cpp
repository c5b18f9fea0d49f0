#include "windowicon.h"

#include <cstring>

namespace Qor {

SDL_Surface* icon = nullptr;

namespace {

// 16 x 16: a green bubble around a small white ship, on transparent.
const char* const ICON_ROWS[16] = {
    "................", ".....gggggg.....", "...gg......gg...", "..g..........g..",
    ".g.....ww.....g.", ".g.....ww.....g.", "g.....wwww.....g", "g.....wwww.....g",
    "g....wwwwww....g", "g....ww..ww....g", ".g...w....w...g.", ".g............g.",
    "..g..........g..", "...gg......gg...", ".....gggggg.....", "................",
};

Uint32 iconPixel(char c) {
    // RGBA bytes in memory order, matching the masks below.
    switch (c) {
        case 'g':
            return 0xFF40C040u;
        case 'w':
            return 0xFFFFFFFFu;
        default:
            return 0x00000000u;
    }
}

}  // namespace

SDL_Surface* createWindowIcon() {
    SDL_Surface* s =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!s) return nullptr;
    for (int y = 0; y < 16; ++y) {
        Uint32* row = (Uint32*)((Uint8*)s->pixels + y * s->pitch);
        for (int x = 0; x < 16; ++x) row[x] = iconPixel(ICON_ROWS[y][x]);
    }
    return s;
}

}  // namespace Qor
