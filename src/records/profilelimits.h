#pragma once
// The records of "profiles.dat": the loader believes no more records than the
// bytes hold, and names are cut to their bound.
struct ProfileLimits {
    // Magic, version, current profile and record count.
    static constexpr int HEADER_SIZE = 16;
    // One profile: identity, login token, online flag, unlocked tiers and saved runs.
    static constexpr int RECORD_SIZE = 152;
    // Longest name; it is stored in the identity's first 15 bytes.
    static constexpr int MAX_NAME_LENGTH = 15;
};
