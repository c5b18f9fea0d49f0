#pragma once
// For fuzz targets of scrambled files: mutating the scrambled bytes spreads every
// change over the rest of the body, so the fuzzer mutates the plain body and the
// harness builds the file around it as the game's writers do: magic, version and
// seed in the clear, then the body scrambled, then the MD5 of the plain header
// and body as the 16-byte trailer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "md5hash.h"

template <class Scramble>
std::vector<char> fileAroundPlainBody(int32_t magic, int32_t version, int32_t seed, const uint8_t* body,
                                      size_t size, Scramble scramble) {
    std::vector<char> file(12);
    const int32_t head[3] = {magic, version, seed};
    std::memcpy(file.data(), head, 12);
    file.insert(file.end(), reinterpret_cast<const char*>(body), reinterpret_cast<const char*>(body) + size);
    MD5Hash identity;
    identity.setPlainText(file.data(), static_cast<int>(file.size()));
    file.insert(file.end(), identity.digest, identity.digest + 16);
    scramble(file.data() + 12, size, seed);
    return file;
}
