#include "memoryreadfile.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Qor {

MemoryReadFile::MemoryReadFile(const void* data, int size, bool ownsData)
    : data(static_cast<const unsigned char*>(data)), size(size < 0 ? 0 : size), ownsData(ownsData) {}

MemoryReadFile::~MemoryReadFile() {
    if (ownsData) delete[] const_cast<unsigned char*>(data);
}

int MemoryReadFile::read(void* dst, int len) {
    // 64-bit sum: a huge length must not wrap around into a "valid" range.
    if (len < 0 || position < 0 || (long long)position + len > size) {
        std::printf("ERROR: pos=%d readSize=%d size=%d\n", position, len, size);
        setFailed();
        return 0;
    }
    if (len > 0) std::memcpy(dst, data + position, (size_t)len);
    position += len;
    return len;
}

// Positions outside the int range cannot be read from anyway; saturating keeps
// the arithmetic defined and the next read refused.
static int saturate(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

void MemoryReadFile::seek(int offset, int whence) {
    switch (whence) {
        case 0: position = offset; break;
        case 1: position = saturate((long long)position + offset); break;
        case 2: position = saturate((long long)size + offset); break;
        default: break;
    }
}

bool MemoryReadFile::eof() { return position > size || failed(); }

}  // namespace Qor
