#pragma once
// What "scorecache.dat" holds: the least bytes of its records, against which
// every count the loader reads is checked, and the scores kept per level.
#include <cstdint>

struct ScoreCacheLimits {
    // Least bytes of a level record (identity, name length, score count), a
    // score record and a campaign record.
    static constexpr int MIN_LEVEL_RECORD = 24;
    static constexpr int SCORE_RECORD = 40;
    static constexpr int CAMPAIGN_RECORD = 24;
    // Scores kept per level: per local player, per other player, and other
    // players in all.
    static constexpr int LOCAL_PLAYER_LIMIT = 5;
    static constexpr int OTHER_PLAYER_LIMIT = 1;
    static constexpr int OTHER_PLAYERS_LIMIT = 10;
    // The format caps neither its levels nor its players, so this bound is
    // chosen: 20,000 levels, each with the longest file name (24 + 511 bytes)
    // and 100 scores (4,000 bytes), come to about 91 MB; a real cache holds a
    // few hundred levels in well under a megabyte. A larger file is moved
    // aside unread.
    static constexpr int64_t MAX_FILE_SIZE = 128LL << 20;
};
