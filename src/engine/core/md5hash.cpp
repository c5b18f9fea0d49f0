#include "md5hash.h"

#include <md5.h>

#include <cstdio>
#include <cstring>

MD5Hash::MD5Hash() { std::memset(digest, 0, sizeof(digest)); }

void MD5Hash::setPlainText(const char* data, int len) {
    // A negative length must not turn into a huge unsigned read.
    if (len < 0) len = 0;
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(len));
    MD5Final(digest, &ctx);
}

bool MD5Hash::operator<(const MD5Hash& o) const { return std::memcmp(digest, o.digest, sizeof(digest)) < 0; }

bool MD5Hash::operator==(const MD5Hash& o) const {
    return std::memcmp(digest, o.digest, sizeof(digest)) == 0;
}

std::string MD5Hash::getString() const {
    // By hand rather than through snprintf: the score server writes
    // thousands of these for one request.
    static const char HEX[] = "0123456789ABCDEF";
    char text[32];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = HEX[digest[i] >> 4];
        text[2 * i + 1] = HEX[digest[i] & 15];
    }
    return std::string(text, 32);
}
