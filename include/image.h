#pragma once
// One decoded picture in one of four byte layouts, rows turned upside down so the
// first row is the bottom one, as OpenGL expects. Short-lived: the texture cache
// makes one per load, uploads it and frees the surface.
#include <SDL.h>

#include <string>

#include "readfile.h"

namespace Qor {

enum PixelFormat { RGB = 0, RGBA = 1, L = 2, LA = 3, OTHER = 4 };

class Image {
public:
    // Decodes `file` (the type named by `extension`, or detected when it is empty)
    // and converts it: bytesPerPixel 1 = L, 2 = LA, 4 = RGBA, other = RGB; -1
    // keeps the decoded size, except that an 8-bit picture with a coloured palette
    // becomes RGB (RGBA when it has a colour key). False when there is no file or
    // it cannot be decoded ("IMG_Load: %s" is printed); true with a null surface
    // when the conversion failed.
    bool loadFromFile(ReadFile* file, const std::string& extension, int bytesPerPixel);
    // The same without printing, for a thread that must not: a message is put
    // in `problem`, with whether loadFromFile would also have logged it.
    bool decode(ReadFile* file, const std::string& extension, int bytesPerPixel, std::string& problem,
                bool& logProblem);
    // Prints decode's message as loadFromFile does (nothing when it is empty).
    static void reportProblem(const std::string& problem, bool logProblem);
    // From the surface's bytes per pixel; the surface must not be null.
    PixelFormat getPixelFormat() const;

    // The layout loadFromFile chooses for a decoded surface (bytesPerPixel as
    // there); always 1, 2, 3 or 4.
    static int targetBytesPerPixel(const SDL_Surface* decoded, int bytesPerPixel);
    // A new surface in the layout for 1, 2, 3 or 4 bytes per pixel; null on failure.
    static SDL_Surface* convert(SDL_Surface* decoded, int bytesPerPixel);
    // Whether the decoded surface's pixels already lie as convert would lay them
    // out (no palette, no colour key, the same masks and row padding), so that
    // it can be used as it is.
    static bool hasLayout(const SDL_Surface* decoded, int bytesPerPixel);
    // One byte of luminance a pixel, made from the RGBA layout of any picture.
    static SDL_Surface* luminanceOf(SDL_Surface* decoded);
    // Reverses the row order in place; false when no row buffer could be had.
    static bool flipRows(SDL_Surface* surface);

    // Not freed by the image: its user frees it (SDL_FreeSurface) after use.
    SDL_Surface* surface = nullptr;
};

}  // namespace Qor
