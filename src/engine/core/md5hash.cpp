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
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", digest[i]);
    return std::string(text, 32);
}
