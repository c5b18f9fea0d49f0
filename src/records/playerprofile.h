#pragma once
// One player of this machine, local or registered on the score server. The
// GUID is built from the name and the online flag alone, so the same player has
// the same identity everywhere.
#include <string>

#include "maingamesave.h"
#include "md5hash.h"
#include "profilelimits.h"

class PlayerProfile {
public:
    static constexpr int NUM_TIERS = 6;
    static constexpr int MAX_NAME_LENGTH = ProfileLimits::MAX_NAME_LENGTH;

    std::string name;
    MD5Hash GUID;       // name bytes, zero-padded, online flag in byte 15
    MD5Hash authToken;  // the score server's token; zero until a login
    int online = 0;     // 1 for a player registered on the score server
    int unlocked[NUM_TIERS] = {100, 0, 0, 0, -1, -1};  // -1: tier locked
    MainGameSave saves[NUM_TIERS];

    // GUID from name and online; cuts the name to 15 characters first.
    void buildGUID();
    // name and online from GUID; an empty or unprintable name becomes "BADNAME".
    void parseGUID();

    // The highest tier that is not locked; 0 when all are.
    int highestDifficultyUnlocked() const;
    // Raises a tier's unlocked value, never lowers it. Tiers outside 0 to 5 are
    // ignored.
    void unlockLevel(int difficulty, int level);

    // Names compare equal when only the letter case of A to Z differs.
    static bool namesEqualIgnoringCase(const std::string& a, const std::string& b);
};
