#pragma once
// The digest of an online password that the score client sends in its place.
#include <string>

#include "md5hash.h"

// MD5 of the password widened to two bytes per character (each byte followed
// by a zero byte). Nothing of the password or the digest is logged; the
// widened copy is wiped before returning.
MD5Hash zarvoPasswordMD5(const std::string& password);

// Overwrites the bytes so the optimiser cannot drop the stores.
void wipeSecret(void* data, size_t size);
void wipeSecret(std::string& text);
void wipeSecret(MD5Hash& digest);
