/*
 * Parses 32 hex digits, of either case, into an MD5Hash.
 */
#include "storehex.h"

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool hashFromHex(const std::string& hex, MD5Hash& out) {
    out = MD5Hash();
    if (hex.size() != 32) return false;
    MD5Hash h;
    for (int i = 0; i < 16; ++i) {
        int hi = digitValue(hex[2 * i]), lo = digitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        h.digest[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    // Copied only once all 16 bytes have parsed, so a bad digit midway leaves the default hash,
    // not half a digest.
    out = h;
    return true;
}
