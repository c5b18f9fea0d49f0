#pragma once
// The result of one whole campaign run.
#include "md5hash.h"

struct MainGameScore {
    int difficulty = 0;  // tier 0 to 5
    int time = 0;        // the run's total, milliseconds
    MD5Hash playerGUID;

    // By tier, then time, then player.
    bool operator<(const MainGameScore& o) const {
        if (difficulty != o.difficulty) return difficulty < o.difficulty;
        if (time != o.time) return time < o.time;
        return playerGUID < o.playerGUID;
    }
};
