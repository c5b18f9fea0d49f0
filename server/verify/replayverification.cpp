#include "replayverification.h"

#include <algorithm>
#include <cstdio>

#include "game.h"
#include "odesetup.h"
#include "replayshape.h"
#include "runpath.h"
#include "shiprun.h"

namespace {

// How often the abandon flag is looked at: a few milliseconds of ticks.
const int ABANDON_CHECK_TICKS = 256;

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

}  // namespace

bool ReplayVerification::refuse(VerifyOutcome outcome, const std::string& reason) {
    r.outcome = outcome;
    r.reason = reason;
    run.reset();
    ended = true;
    return true;
}

ReplayVerification::ReplayVerification(const std::vector<uint8_t>& bytes, const LevelCatalog& levels,
                                       const VerifyOptions& o)
    : options(o) {
    if (bytes.size() > static_cast<uint64_t>(ReplayLimits::MAX_FILE_SIZE)) {
        refuse(VerifyOutcome::TooLong, "larger than any replay may be");
        return;
    }
    replay.loadFromMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (replay.loadStatus != Replay::LOADED) {
        refuse(VerifyOutcome::Unreadable, replay.loadStatus == Replay::WRONG_VERSION ? "not a replay of this version"
                                                                                     : "the game's reader refuses it");
        return;
    }
    r.replayHash = replay.replayHash;
    r.levelHash = replay.levelHash;
    r.playerGUID = replay.playerGUID;
    if (!writtenAsTheGameWrites(replay, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        refuse(VerifyOutcome::Unreadable, "not as the game writes it: its identity or encoding does not match");
        return;
    }
    if (replay.numTicks > ReplayLimits::MAX_TICKS) {
        refuse(VerifyOutcome::TooLong, "the attempt is longer than any replay may be");
        return;
    }
    const std::string shape = replayShapeProblem(replay);
    if (!shape.empty()) {
        refuse(VerifyOutcome::Unreadable, shape);
        return;
    }
    const QuibLevel* level = levels.level(replay.levelHash);
    if (!level) {
        refuse(VerifyOutcome::UnknownLevel, "level " + replay.levelHash.getString() + " is not held");
        return;
    }
    r.copyRates = &levels.copyRates(replay.levelHash);
    if (!replay.completed) {
        refuse(VerifyOutcome::NotAWin, "the replay does not claim a win");
        return;
    }
    // Counted ticks never outnumber the ticks played: refused before any is.
    if (replay.time < 0 || replay.time > ticksToMs(replay.numTicks)) {
        refuse(VerifyOutcome::TimeMismatch, "the claimed time " + std::to_string(replay.time) +
                                                " ms does not fit its " + std::to_string(replay.numTicks) + " ticks");
        return;
    }
    setUpOdeOnce();
    run.reset(new ShipRun(*level));
    path.reset(new RunPath(replay.levelHash));
}

ReplayVerification::~ReplayVerification() = default;

// Plays the replay's buttons from the level's start, comparing each stored
// full state with the ship on its tick before the tick runs, as recording
// took it. The game ticks in frames and runs out the frame a win falls in: the
// ticks after the win are played as it plays them (the ship moves on, its
// clock counts), so they only ever add to the time.
bool ReplayVerification::play(int64_t ticks) {
    if (ended) return true;
    if (setAside) run->takeUp();
    for (int64_t played = 0; played < std::max<int64_t>(1, ticks); ++played) {
        if (replay.currentTick >= replay.numTicks || run->ship().playState == Player::DEAD) {
            finish();
            return true;
        }
        const int tick = replay.currentTick;
        if (options.abandon && tick % ABANDON_CHECK_TICKS == 0 && options.abandon->load()) {
            r.ticks = run->ticks();
            return refuse(VerifyOutcome::Stopped, "abandoned on tick " + std::to_string(tick) + ": server stopping");
        }
        PlayerState stored = replay.getNextTick();
        if (const ReplayTick* full = storedStateOn(replay, tick)) {
            const PlayerState ship = run->ship().getPlayerState();
            const StateDrift d = stateDrift(ship, full->toState(true));
            r.drift.widen(d);
            ++r.fullStates;
            if (options.refuseMovedStates && !storedAsTheShipIs(ship, *full)) {
                r.ticks = run->ticks();
                return refuse(VerifyOutcome::StateMismatch, "the full state stored for tick " + std::to_string(tick) +
                                                                " is not where the ship is: " + driftText(d));
            }
            if (run->playing()) path->addState(tick, ship);
            // What the ship holds: taken on, as recording did, so what follows
            // is what the player played.
            if (options.nudgeTakenStates != 0) nudge(stored, options.nudgeTakenStates, r.fullStates);
            if (options.takeStoredStates) run->ship().setPlayerState(stored);
        }
        if (run->playing()) {
            presses.addTick(tick, stored.keyBits);
            run->step(stored.keyBits);
            // Read as the ship acted on them: a key held where it moves
            // nothing is no part of the run.
            changes.addTick(tick, run->ship().actedKeys);
            if (run->ship().playState == Player::WON) {
                wonOn = tick;
                path->addWin(tick, run->ship().getPlayerState());
            }
        } else {
            run->stepToFrameEnd(stored.keyBits);
        }
    }
    if (replay.currentTick >= replay.numTicks || run->ship().playState == Player::DEAD) {
        finish();
        return true;
    }
    run->setAside();
    setAside = true;
    return false;
}

void ReplayVerification::finish() {
    r.pathDigest = path->digest();
    r.fingerprints = presses.fingerprints();
    r.keyChanges = changes.encode();
    r.ticks = run->ticks();
    const Player& ship = run->ship();
    const int coinsLeft = run->level().countObjects(2);
    if (ship.playState != Player::WON) {
        std::string how = ship.playState == Player::DEAD ? "the ship is destroyed on tick " + std::to_string(r.ticks - 1)
                                                         : "the ship has not reached the exit by its last tick";
        if (coinsLeft > 0) how += ", " + std::to_string(coinsLeft) + " coin(s) not taken";
        refuse(VerifyOutcome::NotAWin, how);
        return;
    }
    const int timeMs = ticksToMs(ship.tickCount);
    if (timeMs != replay.time) {
        refuse(VerifyOutcome::TimeMismatch, "the ship reaches the exit on tick " + std::to_string(wonOn) + " of " +
                                                std::to_string(replay.numTicks) + ", in " + std::to_string(timeMs) +
                                                " ms; the replay claims " + std::to_string(replay.time) + " ms");
        return;
    }
    r.outcome = VerifyOutcome::Verified;
    r.timeMs = timeMs;
    r.reason = "won in " + std::to_string(timeMs) + " ms";
    run.reset();
    ended = true;
}
