/*
 * Writes bytes at the current position of a vector, growing it when they reach past its end.
 */
#include "vectorwritefile.h"

#include <cstring>

namespace Qor {

void VectorWriteFile::write(const void* src, int len) {
    if (len <= 0) return;
    size_t end = (size_t)position + (size_t)len;
    if (target->size() < end) target->resize(end, 0);
    std::memcpy(target->data() + position, src, (size_t)len);
    position += len;
}

}  // namespace Qor
