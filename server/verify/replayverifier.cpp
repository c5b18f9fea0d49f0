// Verification plays the replay's buttons through the game's own ticks. On
// each tick that stores a full state it first compares the ship with the
// stored state, and only a state that is exactly what the ship holds, in the
// stored precision, is then taken on, as recording took it on: any other
// state is refused instead of carrying the ship, so the ship of an accepted
// replay goes exactly where its presses take it. (Never taking them on fails
// honest replays: recording writes the rounded state back, and without it the
// ship drifts from the recording without bound.)
//
// Several threads may verify at once. The ship's tick keeps a few values
// across ticks outside the ship (the rope's wrap order, the beam sound, the
// sound sink, the random generator); those are per thread in the game's code.
// A verification taken in turns (ReplayVerification) carries them with its
// ship from one turn to the next, whichever thread takes it up.
// Each ship owns its ODE world and steps it through a threading implementation
// of its own (ShipRun), and the tick calls none of ODE's collision functions
// (the part of this ODE build that keeps global caches): the level contacts are
// the game's own. ODE itself is set up once per process (setUpOdeOnce).
#include "replayverifier.h"

#include <limits>

#include "replayverification.h"

VerifyResult verifyReplay(const std::vector<uint8_t>& bytes, const LevelCatalog& levels) {
    return verifyReplay(bytes, levels, VerifyOptions());
}

VerifyResult verifyReplay(const std::vector<uint8_t>& bytes, const LevelCatalog& levels, const VerifyOptions& options) {
    ReplayVerification verification(bytes, levels, options);
    verification.play(std::numeric_limits<int64_t>::max());
    return verification.result();
}

const char* verifyOutcomeName(VerifyOutcome outcome) {
    switch (outcome) {
        case VerifyOutcome::Verified: return "verified";
        case VerifyOutcome::Unreadable: return "unreadable";
        case VerifyOutcome::UnknownLevel: return "unknown level";
        case VerifyOutcome::NotAWin: return "not a win";
        case VerifyOutcome::TimeMismatch: return "time mismatch";
        case VerifyOutcome::StateMismatch: return "state mismatch";
        case VerifyOutcome::TooLong: return "too long";
        case VerifyOutcome::Failed: return "verification failed";
        case VerifyOutcome::Stopped: return "abandoned: server stopping";
    }
    return "unknown outcome";
}
