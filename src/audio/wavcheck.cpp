#include "wavcheck.h"

#include <cstdint>
#include <cstring>

#include "bytefields.h"

namespace {

bool isTag(const std::string& b, uint64_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

}  // namespace

bool isPlainWav(const std::string& b) {
    const uint64_t size = b.size();
    if (size < 12 || !isTag(b, 0, "RIFF") || !isTag(b, 8, "WAVE")) return false;
    // The decoder also takes "WAVE" in place of the RIFF size and then reads its
    // chunks from offset 8; no sound file of ours is that big, so refuse it.
    if (isTag(b, 4, "WAVE")) return false;
    bool formatOk = false;
    // The decoder reads chunk after chunk up to "data", each allocated at its
    // stated length and without padding; every one must fit the bytes that remain.
    for (uint64_t pos = 12; pos + 8 <= size;) {
        const uint64_t length = le32(b, pos + 4);
        if (length > size - pos - 8) return false;
        if (isTag(b, pos, "data")) return formatOk;
        if (isTag(b, pos, "fmt ")) {
            if (length < 16) return false;
            const uint16_t tag = le16(b, pos + 8);
            const uint16_t channels = le16(b, pos + 10);
            const uint32_t rate = le32(b, pos + 12);
            const uint16_t bits = le16(b, pos + 22);
            formatOk = tag == 1 && (channels == 1 || channels == 2) && rate >= 4000 && rate <= 192000 &&
                       (bits == 8 || bits == 16);
            if (!formatOk) return false;
        }
        pos += 8 + length;
    }
    return false;
}
