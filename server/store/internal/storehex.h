#pragma once
// Identities as the stores keep them: 32 hexadecimal digits (MD5Hash::getString
// writes upper case).
#include <string>

#include "md5hash.h"

// False (and `out` zero) unless `hex` is exactly 32 hexadecimal digits.
bool hashFromHex(const std::string& hex, MD5Hash& out);
