#include "replayrecorder.h"

#include "game.h"
#include "odesetup.h"
#include "shiprun.h"

RecordedAttempt recordAttempt(const QuibLevel& level, const std::vector<uint8_t>& keys, const std::string& playerName,
                              const MD5Hash& playerGUID, int seed) {
    setUpOdeOnce();
    RecordedAttempt a;
    a.replay.reset();
    {
        ShipRun run(level);
        for (uint8_t k : keys) {
            if (!run.playing()) break;
            run.step(k, &a.replay);
        }
        // What Game::endAttempt puts into the header.
        a.won = run.ship().playState == Player::WON;
        a.replay.completed = a.won;
        a.replay.time = ticksToMs(run.ship().tickCount);
        a.replay.reserved = run.ship().reserved;
    }
    a.replay.levelHash = level.hash;
    a.replay.playerName = playerName;
    a.replay.playerGUID = playerGUID;
    a.file = a.replay.buildFile(seed);
    return a;
}
