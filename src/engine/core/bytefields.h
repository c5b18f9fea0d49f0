#pragma once
// Fixed-size fields of a file held in a string, in either byte order. The caller
// has checked that the field lies inside the bytes.
#include <cstdint>
#include <string>

inline const unsigned char* fieldAt(const std::string& b, uint64_t at) {
    return reinterpret_cast<const unsigned char*>(b.data()) + at;
}

inline uint32_t le32(const std::string& b, uint64_t at) {
    const unsigned char* p = fieldAt(b, at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t le16(const std::string& b, uint64_t at) {
    const unsigned char* p = fieldAt(b, at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t be32(const std::string& b, uint64_t at) {
    const unsigned char* p = fieldAt(b, at);
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

inline uint16_t be16(const std::string& b, uint64_t at) {
    const unsigned char* p = fieldAt(b, at);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
