#include "mipmaplevels.h"

namespace Qor {

std::vector<unsigned char> halvedLevel(const unsigned char* pixels, int width, int height, int components,
                                       size_t stride, int& newWidth, int& newHeight) {
    newWidth = width > 1 ? width / 2 : 1;
    newHeight = height > 1 ? height / 2 : 1;
    // Along a side of 1 the same texel is read twice, which makes the 1 x 2
    // average of the other side.
    const int dx = width > 1 ? components : 0;
    const size_t dy = height > 1 ? stride : 0;
    std::vector<unsigned char> out((size_t)newWidth * newHeight * components);
    unsigned char* o = out.data();
    for (int y = 0; y < newHeight; ++y) {
        const unsigned char* row = pixels + (size_t)(height > 1 ? 2 * y : y) * stride;
        for (int x = 0; x < newWidth; ++x) {
            const unsigned char* t = row + (size_t)(width > 1 ? 2 * x : x) * components;
            for (int c = 0; c < components; ++c)
                *o++ = (unsigned char)((t[c] + t[c + dx] + t[c + dy] + t[c + dy + dx] + 2) / 4);
        }
    }
    return out;
}

}  // namespace Qor
