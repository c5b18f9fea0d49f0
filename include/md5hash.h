#pragma once
// The game's 16-byte identity value: MD5 digests of levels and replays, and a plain
// 16-byte container for player identities and server tokens. Ordered bytewise so
// it can key maps and sets.
#include <string>

class MD5Hash {
public:
    unsigned char digest[16];

    // Zero-filled.
    MD5Hash();

    // The MD5 digest of the first len bytes of data. A negative len hashes nothing.
    void setPlainText(const char* data, int len);

    // Unsigned byte order, byte 0 most significant.
    bool operator<(const MD5Hash& o) const;
    bool operator==(const MD5Hash& o) const;
    bool operator!=(const MD5Hash& o) const { return !(*this == o); }

    // 32 upper-case hexadecimal digits, byte 0 first.
    std::string getString() const;
};

static_assert(sizeof(MD5Hash) == 16, "MD5Hash is read and written as 16 raw bytes");
