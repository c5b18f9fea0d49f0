/*
 * Looks, files the decider's key changes in a schedule and steps the run with whatever keys the
 * schedule holds for that tick.
 */
#include "reactionplayer.h"

#include "player.h"

namespace levelrun {

ReactionResult playReactionLimited(const QuibLevel& level, Decider& decider, unsigned seed, int tickLimit,
                                   std::vector<uint8_t>* keysHeld) {
    LiveRun run(level);
    KeySchedule schedule(seed);
    for (int tick = 0; tick < tickLimit && run.playing(); ++tick) {
        // Looks fall on ticks 0, 9, 18 and so on; in between, the schedule alone supplies the
        // keys.
        if (tick % kObserveTicks == 0) schedule.decide(tick, decider.decide(run, schedule, tick));
        const uint8_t keys = schedule.keysAt(tick);
        if (keysHeld) keysHeld->push_back(keys);
        run.step(keys);
    }
    ReactionResult r;
    r.playState = run.ship().playState;
    r.ticks = run.ticks();
    r.timedTicks = run.ship().tickCount;
    r.attachments = run.attachments();
    return r;
}

}  // namespace levelrun
