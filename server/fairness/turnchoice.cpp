/*
 * Finds the next address in one pass over the candidates, keeping the best so far by jobs running,
 * then quanta, then time owed.
 */
#include "turnchoice.h"

size_t chooseTurn(size_t count, const std::function<TurnCandidate(size_t)>& candidate, const TurnRules& rules) {
    const bool lightOnly = rules.freeThreads <= rules.keptForLight;
    size_t chosen = count;
    TurnCandidate best;
    for (size_t i = 0; i < count; ++i) {
        const TurnCandidate c = candidate(i);
        if (c.running >= rules.runningPerAddress || (lightOnly && c.quanta > 0)) continue;
        // On a full tie the earlier candidate stays, since an equal debt does not displace it.
        if (chosen != count &&
            (c.running > best.running ||
             (c.running == best.running &&
              (c.quanta > best.quanta || (c.quanta == best.quanta && c.owedMs >= best.owedMs)))))
            continue;
        chosen = i;
        best = c;
        if (c.running == 0 && c.quanta == 0 && c.owedMs <= rules.leastOwedMs) break;  // none can come before it
    }
    return chosen;
}
