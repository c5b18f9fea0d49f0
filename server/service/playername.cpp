/*
 * Takes the player name out of a GUID after checking its bytes, and folds names to a key by plain
 * ASCII arithmetic, whatever the locale.
 */
#include "playername.h"

#include <cstring>

const char* const PLAYER_NAME_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-";

namespace {
const int MAX_NAME_BYTES = 15;
const unsigned char ONLINE_FLAG = 1;
}  // namespace

bool onlinePlayerName(const MD5Hash& guid, std::string& name) {
    name.clear();
    if (guid.digest[MAX_NAME_BYTES] != ONLINE_FLAG) return false;
    // For Bob, bytes 0 to 2 hold the letters, 3 to 14 are zero and byte 15 is 1, so length ends at
    // 3.
    int length = 0;
    while (length < MAX_NAME_BYTES && guid.digest[length] != 0) ++length;
    // Nothing after the name's end: one name has one GUID.
    for (int i = length; i < MAX_NAME_BYTES; ++i)
        if (guid.digest[i] != 0) return false;
    if (length == 0) return false;
    // strchr would also find the terminating zero, but no byte below length is zero.
    for (int i = 0; i < length; ++i)
        if (std::strchr(PLAYER_NAME_CHARACTERS, guid.digest[i]) == nullptr) return false;
    name.assign(reinterpret_cast<const char*>(guid.digest), static_cast<size_t>(length));
    return true;
}

std::string nameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}
