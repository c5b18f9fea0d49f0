#pragma once
// The bounds of the score service's operations: how much an upload may carry
// and verify, and how levels unlock.
#include <cstdint>

#include "protocollimits.h"
#include "unlockrule.h"

struct ServiceSettings {
    // The most replays one GetNeededReplays asks for; the rest are asked for
    // at the player's next sync. With maxReplayBytes it bounds the honest
    // SubmitReplays body, which carries them all.
    int64_t maxWantedPerSync = 100;
    // The longest replay a score may come from (a 30-minute attempt by
    // default); a longer one is refused unverified.
    int64_t maxReplayBytes = ProtocolLimits::replayBytesFor(30);
    // The same bound in ticks: a file within the bytes may still claim many
    // more ticks (a full state every 120 ticks is all a quiet attempt stores).
    int64_t maxReplayTicks = 30 * 3600;
    // Verification is bounded in ticks played: per SubmitReplays, and per
    // client address over an hour. A replay that no longer fits is left
    // unverified and unrecorded, so the client offers it again at a later
    // sync. The defaults let an honest sync of maxWantedPerSync replays of
    // three minutes each through (the shipped levels are won in well under
    // two), twice an hour.
    int64_t verifyTicksPerRequest = 100 * 3 * 3600;               // 300 minutes
    int64_t verifyTicksPerAddressPerHour = 2 * 100 * 3 * 3600;  // 600 minutes
    // Refused uploads one player may make a day before further ones are
    // dropped unverified and unrecorded (bounds their rows and the work).
    int64_t refusalsPerPlayerPerDay = 1000;
    // The threads' time an upload's copy judgement takes in one turn before
    // the rest waits for its address's next (0: one held run a turn). A turn
    // of this length from each of a few dozen addresses ahead of a player's
    // upload still leaves it under a second (bench/README.md); shorter
    // parts would spend more on showing the judge every held run each time.
    int64_t judgingTurnMilliseconds = 50;
    UnlockSettings unlock;
};
