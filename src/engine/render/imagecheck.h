#pragma once
// Pictures reach the decoders from the data package and, as the editor's
// reference image, from any file the player picks. The decoders allocate
// whatever a header claims and libpng loops for ever on a chunk that runs past
// the file, so the header and structure are checked against the bytes and a
// size bound before anything is decoded, as sounds are (wavcheck.h).
#include <cstdint>
#include <string>

// The largest picture side and pixel count taken. The game's own pictures are at
// most 2048 wide; a reference image may be a large photograph. 16384 is the
// largest texture side any driver offers, and 2^25 pixels (a 32-megapixel
// photograph, 128 MB as RGBA) keeps a decode and its conversion well within memory.
constexpr int MAX_IMAGE_SIDE = 16384;
constexpr int64_t MAX_IMAGE_PIXELS = int64_t(1) << 25;
// The largest picture file read: an uncompressed picture at the pixel bound
// with room for its headers.
constexpr int64_t MAX_IMAGE_FILE_BYTES = 4 * MAX_IMAGE_PIXELS + (int64_t(1) << 20);

// Empty when `bytes` may go to the decoder that SDL_image picks for them (by the
// content, or "tga" by the extension, which is all a TGA has); else why not.
// Taken: PNG, baseline or progressive JPEG, uncompressed BMP and TGA, each with
// sides of 1..MAX_IMAGE_SIDE and at most maxPixels pixels that the bytes can
// hold. Every other kind is refused.
std::string imageProblem(const std::string& bytes, const std::string& extension,
                         int64_t maxPixels = MAX_IMAGE_PIXELS);
