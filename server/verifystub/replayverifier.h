#pragma once
// TEST DOUBLE of the replay verifier (see levelcatalog.h here): refuses every
// replay. Replaced by server/verify/.
#include <cstdint>
#include <string>
#include <vector>

#include "levelcatalog.h"
#include "md5hash.h"

enum class VerifyOutcome { Verified, Unreadable, UnknownLevel, NotAWin, TimeMismatch, StateMismatch, TooLong };
struct VerifyResult {
    VerifyOutcome outcome;
    std::string reason;
    MD5Hash replayHash;
    MD5Hash levelHash;
    MD5Hash playerGUID;
    int timeMs = 0;
};
VerifyResult verifyReplay(const std::vector<uint8_t>& replayFileBytes, const LevelCatalog& levels);
const char* verifyOutcomeName(VerifyOutcome);
