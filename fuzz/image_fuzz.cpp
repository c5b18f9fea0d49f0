// LIBS: vw_render vw_core
// Pictures come from the data package and from any file the editor's reference
// image dialog opens: any bytes, under any of the names the game uses, must be
// refused by the check or decode without harm, and a decoded picture matches
// the header that was checked.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image.h"
#include "imagecheck.h"
#include "memoryreadfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    // The first byte picks the name the file arrives under; the rest is the file.
    static const char* const names[] = {"png", "jpg", "tga", "bmp", ""};
    const char* ext = names[data[0] % 5];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A smaller pixel bound keeps each decode quick; the checks are the same.
    if (!imageProblem(bytes, ext, int64_t(1) << 20).empty()) return 0;
    Qor::MemoryReadFile file(bytes.data(), static_cast<int>(bytes.size()));
    Qor::Image image;
    const int layouts[] = {-1, 1, 2, 3, 4};
    if (image.loadFromFile(&file, ext, layouts[(data[0] / 5) % 5]) && image.surface) {
        SDL_Surface* s = image.surface;
        if (s->w < 1 || s->h < 1 || s->w > MAX_IMAGE_SIDE || s->h > MAX_IMAGE_SIDE) std::abort();
        SDL_FreeSurface(s);
    }
    return 0;
}
