#include "surfaceproperty.h"

#include "readfile.h"

namespace Qor {

bool SurfaceProperty::save(FILE* f) const {
    uint32_t colour = (uint32_t)red | (uint32_t)green << 8 | (uint32_t)blue << 16 | 0xFFu << 24;
    if (fwrite(&colour, 4, 1, f) != 1) return false;
    return writeString(textureFile, f);
}

}  // namespace Qor
