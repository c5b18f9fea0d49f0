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
// Each ship owns its ODE world and steps it through a threading implementation
// of its own (ShipRun), and the tick calls none of ODE's collision functions
// (the part of this ODE build that keeps global caches): the level contacts are
// the game's own. ODE itself is set up once per process (setUpOdeOnce).
#include "replayverifier.h"

#include <cstdio>

#include "game.h"
#include "odesetup.h"
#include "replayshape.h"
#include "runfingerprint.h"
#include "keychanges.h"
#include "runpath.h"
#include "shiprun.h"

namespace {

// How often the abandon flag is looked at: a few milliseconds of ticks.
const int ABANDON_CHECK_TICKS = 256;

VerifyResult refuse(VerifyResult r, VerifyOutcome outcome, const std::string& reason) {
    r.outcome = outcome;
    r.reason = reason;
    return r;
}

std::string driftText(const StateDrift& d) {
    char text[160];
    snprintf(text, sizeof text, "position %.6g, velocity %.6g, heading %.6g, turn rate %.6g", d.position, d.velocity,
             d.rotation, d.spin);
    return text;
}

void nudge(PlayerState& s, float by, int n) {
    const float sign = n % 2 ? 1.0f : -1.0f;
    s.position = s.position + s.position * (sign * by);
    s.velocity = s.velocity - s.velocity * (sign * by);
    s.rotation += s.rotation * sign * by;
    s.rotationVelocity -= s.rotationVelocity * sign * by;
}

// The stored full state of this tick, or null: the key tick the replay's
// cursor stands on after getNextTick, when it is a full one of this very
// tick. Read from the key tick itself, not from getNextTick's result, which
// leaves out a state beyond the ship's bounds: such a state is compared too.
const ReplayTick* storedStateOn(const Replay& replay, int tick) {
    if (replay.keyTicks.empty()) return nullptr;
    const ReplayTick& k = replay.keyTicks[static_cast<size_t>(replay.currentKeyTick)];
    return k.fullData && k.tickNum == tick ? &k : nullptr;
}

// Plays the replay's buttons from the level's start, comparing each stored
// full state with the ship on its tick before the tick runs, as recording
// took it. The game ticks in frames and runs out the frame a win falls in: the
// ticks after the win are played as it plays them (the ship moves on, its
// clock counts), so they only ever add to the time.
VerifyResult simulate(VerifyResult r, Replay& replay, const QuibLevel& level, const VerifyOptions& options) {
    ShipRun run(level);
    RunPath path(replay.levelHash);
    RunFingerprint presses;
    KeyChanges changes;
    int wonOn = -1;
    while (replay.currentTick < replay.numTicks && run.ship().playState != Player::DEAD) {
        const int tick = replay.currentTick;
        if (options.abandon && tick % ABANDON_CHECK_TICKS == 0 && options.abandon->load()) {
            r.ticks = run.ticks();
            return refuse(r, VerifyOutcome::Stopped, "abandoned on tick " + std::to_string(tick) + ": server stopping");
        }
        PlayerState stored = replay.getNextTick();
        if (const ReplayTick* full = storedStateOn(replay, tick)) {
            const PlayerState ship = run.ship().getPlayerState();
            const StateDrift d = stateDrift(ship, full->toState(true));
            r.drift.widen(d);
            ++r.fullStates;
            if (options.refuseMovedStates && !storedAsTheShipIs(ship, *full)) {
                r.ticks = run.ticks();
                return refuse(r, VerifyOutcome::StateMismatch,
                              "the full state stored for tick " + std::to_string(tick) +
                                  " is not where the ship is: " + driftText(d));
            }
            if (run.playing()) path.addState(tick, ship);
            // What the ship holds: taken on, as recording did, so what follows
            // is what the player played.
            if (options.nudgeTakenStates != 0) nudge(stored, options.nudgeTakenStates, r.fullStates);
            if (options.takeStoredStates) run.ship().setPlayerState(stored);
        }
        if (run.playing()) {
            presses.addTick(tick, stored.keyBits);
            run.step(stored.keyBits);
            // Read as the ship acted on them: a key held where it moves
            // nothing is no part of the run.
            changes.addTick(tick, run.ship().actedKeys);
            if (run.ship().playState == Player::WON) {
                wonOn = tick;
                path.addWin(tick, run.ship().getPlayerState());
            }
        } else {
            run.stepToFrameEnd(stored.keyBits);
        }
    }
    r.pathDigest = path.digest();
    r.fingerprints = presses.fingerprints();
    r.keyChanges = changes.encode();
    r.ticks = run.ticks();
    const Player& ship = run.ship();
    const int coinsLeft = run.level().countObjects(2);
    if (ship.playState != Player::WON) {
        std::string how = ship.playState == Player::DEAD ? "the ship is destroyed on tick " + std::to_string(r.ticks - 1)
                                                         : "the ship has not reached the exit by its last tick";
        if (coinsLeft > 0) how += ", " + std::to_string(coinsLeft) + " coin(s) not taken";
        return refuse(r, VerifyOutcome::NotAWin, how);
    }
    const int timeMs = ticksToMs(ship.tickCount);
    if (timeMs != replay.time)
        return refuse(r, VerifyOutcome::TimeMismatch,
                      "the ship reaches the exit on tick " + std::to_string(wonOn) + " of " +
                          std::to_string(replay.numTicks) + ", in " + std::to_string(timeMs) +
                          " ms; the replay claims " + std::to_string(replay.time) + " ms");
    r.outcome = VerifyOutcome::Verified;
    r.timeMs = timeMs;
    r.reason = "won in " + std::to_string(timeMs) + " ms";
    return r;
}

}  // namespace

VerifyResult verifyReplay(const std::vector<uint8_t>& bytes, const LevelCatalog& levels) {
    return verifyReplay(bytes, levels, VerifyOptions());
}

VerifyResult verifyReplay(const std::vector<uint8_t>& bytes, const LevelCatalog& levels, const VerifyOptions& options) {
    VerifyResult r;
    if (bytes.size() > static_cast<uint64_t>(ReplayLimits::MAX_FILE_SIZE))
        return refuse(r, VerifyOutcome::TooLong, "larger than any replay may be");
    Replay replay;
    replay.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (replay.loadStatus != Replay::LOADED)
        return refuse(r, VerifyOutcome::Unreadable,
                      replay.loadStatus == Replay::WRONG_VERSION ? "not a replay of this version"
                                                                 : "the game's reader refuses it");
    r.replayHash = replay.replayHash;
    r.levelHash = replay.levelHash;
    r.playerGUID = replay.playerGUID;
    if (!writtenAsTheGameWrites(replay, reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        return refuse(r, VerifyOutcome::Unreadable, "not as the game writes it: its identity or encoding does not match");
    if (replay.numTicks > ReplayLimits::MAX_TICKS)
        return refuse(r, VerifyOutcome::TooLong, "the attempt is longer than any replay may be");
    const std::string shape = replayShapeProblem(replay);
    if (!shape.empty()) return refuse(r, VerifyOutcome::Unreadable, shape);
    const QuibLevel* level = levels.level(replay.levelHash);
    if (!level) return refuse(r, VerifyOutcome::UnknownLevel, "level " + replay.levelHash.getString() + " is not held");
    r.copyRates = &levels.copyRates(replay.levelHash);
    if (!replay.completed) return refuse(r, VerifyOutcome::NotAWin, "the replay does not claim a win");
    // Counted ticks never outnumber the ticks played: refused before any is.
    if (replay.time < 0 || replay.time > ticksToMs(replay.numTicks))
        return refuse(r, VerifyOutcome::TimeMismatch,
                      "the claimed time " + std::to_string(replay.time) + " ms does not fit its " +
                          std::to_string(replay.numTicks) + " ticks");
    setUpOdeOnce();
    return simulate(r, replay, *level, options);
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
