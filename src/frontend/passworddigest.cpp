#include "passworddigest.h"

#include <vector>

#include "serverreply.h"

// The score client's wipe serves the front end too: one place to keep the
// stores from being optimised away.
void wipeSecret(void* data, size_t size) {
    if (data && size) wipeBytes(data, size);
}

void wipeSecret(std::string& text) { wipeBytes(text); }

void wipeSecret(MD5Hash& digest) { wipeSecret(digest.digest, sizeof digest.digest); }

MD5Hash zarvoPasswordMD5(const std::string& password) {
    // Two bytes per character, the second zero: the server hashes the UTF-16LE
    // form of an ASCII password.
    std::vector<char> wide(password.size() * 2, 0);
    for (size_t i = 0; i < password.size(); ++i) wide[2 * i] = password[i];
    MD5Hash digest;
    digest.setPlainText(wide.data(), (int)wide.size());
    wipeSecret(wide.data(), wide.size());
    return digest;
}
