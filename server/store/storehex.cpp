/*
 * Decodes exactly 32 hex digits into an MD5Hash, leaving `out` cleared on failure.
 */
#include "storehex.h"

#include <sodium.h>

bool hashFromHex(const std::string& hex, MD5Hash& out) {
    out = MD5Hash();
    MD5Hash h;
    size_t length = 0;
    const char* end = nullptr;
    // Given `end`, sodium_hex2bin can succeed after stopping early, so the length and end are
    // checked too.
    if (hex.size() != 32 ||
        sodium_hex2bin(h.digest, sizeof h.digest, hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != sizeof h.digest || end != hex.data() + hex.size())
        return false;
    out = h;
    return true;
}
