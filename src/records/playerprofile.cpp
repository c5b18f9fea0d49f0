/*
 * Converts a player's name and online flag to and from the 16-byte identity, and tracks unlocked
 * tiers.
 */
#include "playerprofile.h"

#include <cstring>

void PlayerProfile::buildGUID() {
    if (name.size() > static_cast<size_t>(MAX_NAME_LENGTH)) name.resize(MAX_NAME_LENGTH);
    GUID = MD5Hash();
    GUID.digest[15] = static_cast<unsigned char>(online & 0xff);
    // The cut above keeps the name within bytes 0 to 14, clear of the flag: "Bob" online gives B,
    // o, b, zeros, then 1 in byte 15.
    memcpy(GUID.digest, name.data(), name.size());
}

void PlayerProfile::parseGUID() {
    online = static_cast<signed char>(GUID.digest[15]);
    size_t len = 0;
    while (len < static_cast<size_t>(MAX_NAME_LENGTH) && GUID.digest[len] != 0) ++len;
    name.assign(reinterpret_cast<const char*>(GUID.digest), len);
    // Only the first byte is tested, and GUID keeps its original bytes.
    if (name.empty() || name[0] < 32 || name[0] > 126) name = "BADNAME";
}

int PlayerProfile::highestDifficultyUnlocked() const {
    for (int tier = NUM_TIERS - 1; tier >= 0; --tier)
        if (unlocked[tier] >= 0) return tier;
    return 0;
}

void PlayerProfile::unlockLevel(int difficulty, int level) {
    if (difficulty < 0 || difficulty >= NUM_TIERS) return;
    // A locked tier holds -1, so even level 0 opens it.
    if (level > unlocked[difficulty]) unlocked[difficulty] = level;
}

bool PlayerProfile::namesEqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}
