#pragma once
// The records of "profiles.dat": the loader believes no more records than the
// bytes hold, and names are cut to their bound.
#include <cstdint>

struct ProfileLimits {
    // Magic, version, current profile and record count.
    static constexpr int HEADER_SIZE = 16;
    // One profile: identity, login token, online flag, unlocked tiers and saved runs.
    static constexpr int RECORD_SIZE = 152;
    // Longest name; it is stored in the identity's first 15 bytes.
    static constexpr int MAX_NAME_LENGTH = 15;
    // The format has no count limit of its own; a player makes profiles by hand,
    // one at a time, so far fewer than this ever exist.
    static constexpr int64_t MAX_PROFILES = 65536;
    // The largest honest file (about 10 MB). A larger one is moved aside unread.
    static constexpr int64_t MAX_FILE_SIZE = HEADER_SIZE + MAX_PROFILES * RECORD_SIZE;
};
