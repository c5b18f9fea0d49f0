#pragma once
// Small readers and writers shared by the record formats (replays, the score
// cache, the server score list, profiles). Integers travel as 32-bit
// little-endian values, identities as 16 raw bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "md5hash.h"
#include "readfile.h"
#include "writefile.h"

namespace records {

// Each returns false (and leaves the stream failed) when the value runs past
// the end of the data.
bool readInt(Qor::ReadFile& f, int32_t& v);
bool readFloat(Qor::ReadFile& f, float& v);
bool readHash(Qor::ReadFile& f, MD5Hash& h);

void writeInt(Qor::WriteFile& f, int32_t v);
void writeFloat(Qor::WriteFile& f, float v);
void writeHash(Qor::WriteFile& f, const MD5Hash& h);
// A 32-bit length followed by the bytes.
void writeString(Qor::WriteFile& f, const std::string& s);

// Bytes left after the current position (never negative).
int64_t bytesLeft(Qor::ReadFile& f);
// True when `count` records of at least `minRecordSize` bytes each can still
// follow: the count is not negative and the bytes left can hold them. Worked
// out in 64 bits, before anything is sized by the count.
bool countFits(Qor::ReadFile& f, int64_t count, int64_t minRecordSize);

// Reads a whole file straight from disk; false when it cannot be opened or read
// whole, or (with a message, before anything is read) is larger than maxBytes.
bool readWholeFile(const std::string& path, std::vector<char>& out, int64_t maxBytes = 0x7fffffff);

// Keeps a user file that could not be read whole out of harm's way before
// anything can overwrite it: copied to <path>.damaged (or .damaged.1, .2, ...
// when earlier copies exist), or, when it cannot even be read or is larger
// than a megabyte or maxBytes (copying it would cost as much again), moved
// there. The name used goes to *asideName. False when neither
// worked; the caller must then not replace the file.
bool keepDamagedAside(const std::string& path, std::string* asideName = nullptr,
                      int64_t maxBytes = 0x7fffffff);
// True when `path` is a file larger than maxBytes; says so (standard output and
// the log), for a reader that then leaves it unread.
bool largerThanItsFormat(const std::string& path, int64_t maxBytes);
// Reports (standard output and the log) that `path` is not saved because its
// unreadable old copy could not be kept aside.
void reportBlockedSave(const std::string& path);

// The byte-feedback scrambler of replays: the state starts at `seed`; each byte
// is XORed with the state's low byte, and the state then takes in the stored
// (scrambled) byte, so both directions walk the same states.
void scramble(char* data, int64_t len, uint32_t seed);
void unscramble(char* data, int64_t len, uint32_t seed);

}  // namespace records
