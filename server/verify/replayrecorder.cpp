/*
 * Plays a list of keys on a level through ShipRun, gathers the ticks in a Replay and builds the
 * file from it. Without an edit the replay is handed to ShipRun::step; with one, stepEdited adds
 * the tick itself, so the edit reaches the stored state before the ship moves.
 */
#include "replayrecorder.h"

#include "game.h"
#include "odesetup.h"
#include "shiprun.h"

namespace {

// What recordLiveTick does, with the stored full state changed before the
// ship takes it on.
void stepEdited(ShipRun& run, uint8_t keys, Replay& replay, const StoredStateEdit& edit) {
    PlayerState s = run.ship().getPlayerState();
    s.keyBits = keys;
    replay.addTick(s, false);
    ReplayTick& last = replay.keyTicks.back();
    // The last key tick may belong to an earlier tick, whose state must not be edited again.
    if (last.tickNum == replay.numTicks - 1 && last.fullData) {
        edit(last);
        // The ship goes on from the edited state, so the rest of the run follows from it.
        run.ship().setPlayerState(last.toState(true));
    }
    run.step(keys);
}

}  // namespace

RecordedAttempt recordAttempt(const QuibLevel& level, const std::vector<uint8_t>& keys, const std::string& playerName,
                              const MD5Hash& playerGUID, int seed, const StoredStateEdit& edit) {
    setUpOdeOnce();
    RecordedAttempt a;
    a.replay.reset();
    {
        ShipRun run(level);
        for (uint8_t k : keys) {
            if (!run.playing()) break;
            if (edit)
                stepEdited(run, k, a.replay, edit);
            else
                run.step(k, &a.replay);
        }
        // What Game::endAttempt puts into the header.
        a.won = run.ship().playState == Player::WON;
        a.replay.completed = a.won;
        a.replay.time = ticksToMs(run.ship().tickCount);
        a.replay.reserved = run.ship().reserved;
    }
    // These fields must be in place before buildFile writes the replay out.
    a.replay.levelHash = level.hash;
    a.replay.playerName = playerName;
    a.replay.playerGUID = playerGUID;
    a.file = a.replay.buildFile(seed);
    return a;
}
