#pragma once
// Proves a replay's claim before a score server counts it: the file loads with
// the game's own reader (and is exactly what the game writes), its level is one
// the server holds, and played through the game's own ticks from the level's
// start it takes every coin and reaches the exit within the ticks it claims (the
// game runs out the frame a win falls in, so a few more may follow the win) and
// in exactly the time it claims, with each full state it stores exactly what
// the ship the server simulates holds on that tick.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "levelcatalog.h"
#include "levelrates.h"
#include "md5hash.h"
#include "statedrift.h"

// Failed: the verification itself could not run to its end (the standard
// library threw); a verdict on nothing the replay holds. Stopped: abandoned
// because the server stops; no verdict either.
enum class VerifyOutcome {
    Verified,
    Unreadable,
    UnknownLevel,
    NotAWin,
    TimeMismatch,
    StateMismatch,
    TooLong,
    Failed,
    Stopped
};

struct VerifyResult {
    VerifyOutcome outcome = VerifyOutcome::Unreadable;
    std::string reason;  // one line for the log, no secrets
    MD5Hash replayHash;  // the replay's identity (its MD5 trailer), when readable
    MD5Hash levelHash;
    MD5Hash playerGUID;  // as the replay names it
    int timeMs = 0;      // the verified time (== claimed)
    int ticks = 0;       // ticks simulated
    int fullStates = 0;  // stored full states compared
    StateDrift drift;    // the largest of each field over the full states compared
    // The run's path (RunPath): the same for every file of the same run,
    // whatever its name, identity or seed. Set once the ship was played.
    MD5Hash pathDigest;
    // The run's press fingerprints (RunFingerprint) up to its win; empty when
    // it holds too few key changes to tell. Set once the ship was played.
    std::vector<uint64_t> fingerprints;
    // The run's changes of what the ship acted on (Player::actedKeys) up to
    // its win (KeyChanges::encode): what the copy rule compares. Set once
    // the ship was played.
    std::vector<uint8_t> keyChanges;
    // The rates of agreement of the level's independent players, by which a
    // copy of another run of it is told (LevelRates): the level's own once it
    // is known, else the highest of any level's, which refuses least.
    const LevelRates* copyRates = &LevelRates::everyLevel();
};

// Safe to call from several threads at once: see replayverifier.cpp.
VerifyResult verifyReplay(const std::vector<uint8_t>& replayFileBytes, const LevelCatalog& levels);

// The same with other rules, for measuring: the server uses the defaults.
struct VerifyOptions {
    // A stored full state that is not exactly the ship's is refused; without,
    // every state is only measured (the drift) and taken on as the next option says.
    bool refuseMovedStates = true;
    // The ship takes each stored full state on, as recording did; without,
    // it follows its own numbers from the start (and drifts from the
    // recording ever further).
    bool takeStoredStates = true;
    // Moves each state taken on by this fraction of its values, as the last
    // bits of another build's arithmetic would: measures how far an honest
    // replay can drift from where another build's ship goes.
    float nudgeTakenStates = 0;
    // When set, the run is abandoned (Stopped) within a few hundred ticks:
    // a 30-minute run takes seconds, more than a stop may wait.
    const std::atomic<bool>* abandon = nullptr;
};
VerifyResult verifyReplay(const std::vector<uint8_t>& replayFileBytes, const LevelCatalog& levels,
                          const VerifyOptions& options);
const char* verifyOutcomeName(VerifyOutcome outcome);
