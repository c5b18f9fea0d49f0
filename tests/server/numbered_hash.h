#pragma once
// Identities for tests that need many distinct ones: `n` in the first two
// bytes, `kind` in the last, so that runs, levels and players numbered alike
// stay apart.
#include "md5hash.h"

namespace vwtest {

inline MD5Hash numberedHash(int n, unsigned char kind) {
    MD5Hash h;
    h.digest[0] = static_cast<unsigned char>(n);
    h.digest[1] = static_cast<unsigned char>(n >> 8);
    h.digest[15] = kind;
    return h;
}

}  // namespace vwtest
