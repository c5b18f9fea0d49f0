#pragma once
// Colour and texture of one material as the converter writes it into a model
// file.
#include <cstdint>
#include <cstdio>
#include <string>

namespace Qor {

struct SurfaceProperty {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    std::string textureFile;

    // Writes one material record: the colour word (alpha always 255), then the
    // texture file as a length-prefixed string. False when a write failed.
    bool save(FILE* f) const;
};

}  // namespace Qor
