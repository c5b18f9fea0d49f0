// Live recording of a tick and the time of a count of ticks. Kept apart from the
// frame update so the tools that step ships as the game does link without the
// device and the key bindings.
#include "game.h"

void recordLiveTick(Player& ship, Replay& replay) {
    replay.addTick(ship.getPlayerState(), false);
    const ReplayTick& last = replay.keyTicks.back();
    if (last.tickNum != replay.numTicks - 1 || !last.fullData) return;
    ship.setPlayerState(last.toState(true));
}

int ticksToMs(int timedTicks) {
    return static_cast<int>(static_cast<long double>(timedTicks) * static_cast<long double>(GAME_TICK) * 1000.0L);
}
