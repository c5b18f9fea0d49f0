#pragma once
// Proves a replay's claim before a score server counts it: the file loads with
// the game's own reader, its level is one the server holds, and played through
// the game's own ticks from the level's start it takes every coin and reaches
// the exit on exactly the tick and time it claims, with each full state it
// stores close to the ship the server simulates on that tick.
#include <cstdint>
#include <string>
#include <vector>

#include "levelcatalog.h"
#include "md5hash.h"

enum class VerifyOutcome { Verified, Unreadable, UnknownLevel, NotAWin, TimeMismatch, StateMismatch, TooLong };

struct VerifyResult {
    VerifyOutcome outcome = VerifyOutcome::Unreadable;
    std::string reason;  // one line for the log, no secrets
    MD5Hash replayHash;  // the replay's identity (its MD5 trailer), when readable
    MD5Hash levelHash;
    MD5Hash playerGUID;  // as the replay names it
    int timeMs = 0;      // the verified time (== claimed)
    int ticks = 0;       // ticks simulated
    float worstDrift = 0;  // largest distance between a stored full state and the simulated ship
};

// Safe to call from several threads at once: see replayverifier.cpp.
VerifyResult verifyReplay(const std::vector<uint8_t>& replayFileBytes, const LevelCatalog& levels);
const char* verifyOutcomeName(VerifyOutcome outcome);
