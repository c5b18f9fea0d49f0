#pragma once
// One score of a level: a time, where it came from, whose it is and which
// replay produced it.
#include <string>

#include "md5hash.h"

struct LevelScore {
    enum Flags {
        COMPLETED = 2,     // reached the exit with every coin
        FROM_SERVER = 4,   // listed by the score server
        LOCAL_REPLAY = 8,  // made from a replay on this machine
        NO_UPLOAD = 16,    // never offered for upload
    };

    int time = 0;  // milliseconds
    // Only COMPLETED takes part in the order; the other bits, the player and
    // the stale mark may be changed on a score stored in a set.
    mutable int flags = 0;
    mutable MD5Hash playerGUID;
    MD5Hash replayHash;
    // A server score that the latest server list did not confirm; not stored.
    mutable bool stale = false;

    bool completed() const { return (flags & COMPLETED) != 0; }

    // Completed first, then the shorter time, then the smaller replay identity.
    bool operator<(const LevelScore& o) const;

    // Where this machine keeps the replay: <unnamedReplaysRoot>/<identity>.rep
    std::string getLocalFilename(const std::string& unnamedReplaysRoot) const;
    // True when the replay file's header names this score's player and time;
    // only the header is read. A server list may give any score the identity
    // of one of this machine's own replays.
    bool matchesReplayFile(const std::string& file) const;
};
