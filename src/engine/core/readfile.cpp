/*
 * Builds string reading on top of read, seek and getSize. writeString produces the layout
 * readString expects: a 4-byte length in the machine's byte order, then the bytes.
 */
#include "readfile.h"

#include <cstring>

namespace Qor {

std::string ReadFile::readString() {
    int len = 0;
    if (read(&len, 4) != 4) {
        setFailed();
        return std::string();
    }
    // The length comes from the file, so it is checked before it decides how much goes into buf.
    if (len < 0 || len > MAX_STRING) {
        setFailed();
        return std::string();
    }
    char buf[MAX_STRING + 1];
    std::memset(buf, 0, sizeof buf);
    if (read(buf, len) != len) setFailed();
    return std::string(buf);  // stops at the first zero byte
}

std::string ReadFile::readAllToString() {
    int size = getSize();
    if (size <= 0) return std::string();
    std::string s((size_t)size, '\0');
    // Starts from the beginning whatever was read before; the old position is not restored.
    seek(0, 0);
    int got = read(&s[0], size);
    if (got < size) s.resize(got > 0 ? (size_t)got : 0);
    return s;
}

}  // namespace Qor

bool writeString(const std::string& s, FILE* f) {
    int len = (int)s.size();
    if (std::fwrite(&len, 4, 1, f) != 1) return false;
    return len == 0 || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

int magicFromString(const std::string& s) {
    unsigned int v = 0;
    // The first character goes into the lowest byte: "AB" gives 0x4241, and missing characters
    // count as zero.
    for (size_t i = 0; i < 4 && i < s.size(); ++i) v |= (unsigned int)(unsigned char)s[i] << (8 * i);
    return (int)v;
}
