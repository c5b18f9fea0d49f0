#pragma once
// What the server reads of an uploaded replay file before it plays any of it:
// the player it names, the ticks it claims and its identity, computed from its
// bytes as the game computes it when it saves (the MD5 of the content). The
// trailer is only the file's claim: a file whose trailer names another
// replay's identity is still known by its own.
#include <cstddef>
#include <cstdint>

#include "md5hash.h"

class UploadedReplay {
public:
    // False when its header does not read as the game's reader reads it.
    bool read(const char* bytes, size_t size);

    const MD5Hash& identity() const { return identity_; }
    // The trailer is the digest of the content, as the game writes it.
    bool trailerIsItsIdentity() const { return trailer_ == identity_; }
    const MD5Hash& playerGUID() const { return playerGUID_; }
    // The attempt's length as the header claims it.
    int64_t ticks() const { return ticks_; }

private:
    MD5Hash identity_, trailer_, playerGUID_;
    int64_t ticks_ = 0;
};
