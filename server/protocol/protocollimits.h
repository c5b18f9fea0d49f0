#pragma once
// How large an honest request can be, from the formats the client sends, and
// so how large the server lets one be. A request past these is refused before
// its body is read.
#include <cstddef>
#include <cstdint>

#include "replaylimits.h"

struct ProtocolLimits {
    static constexpr int32_t VERSION = 2;
    static constexpr int TIERS = 6;
    static constexpr size_t ID_SIZE = 16;

    // The most level identities a GetScores may name. The client refuses a
    // reply over 4 MiB; at 8 + 10 * 36 + 20 bytes a level, 10,000 levels fit.
    static constexpr int64_t MAX_LEVELS = 10000;
    // The most replay identities a GetNeededReplays or GetReplays may name:
    // the client offers at most one replay per level of its score cache.
    static constexpr int64_t MAX_IDS = MAX_LEVELS;
    // The largest reply the client reads (a GetReplays reply stops short of it).
    static constexpr size_t MAX_REPLY_BYTES = 4u * 1024u * 1024u;
    // The scores per level and per player a GetScores reply holds at most.
    static constexpr int MAX_SCORES_PER_LEVEL = 10;
    // Tokens a SubmitReplays may carry (the client sends one).
    static constexpr int64_t MAX_TOKENS = 8;

    // Fixed-size requests.
    static constexpr size_t LOGIN_SIZE = 4 + 16 + 16;
    static constexpr size_t UNLOCK_SIZE = 4 + 16 + 4 + 4 * TIERS;

    static constexpr size_t getScoresSize(int64_t levels) { return 16 + ID_SIZE * static_cast<size_t>(levels); }
    static constexpr size_t idListSize(int64_t ids) { return 8 + ID_SIZE * static_cast<size_t>(ids); }
    // The largest SubmitReplays with `files` replays of at most `fileBytes` each.
    static constexpr size_t submitSize(int64_t files, int64_t fileBytes) {
        return 4 + 4 + ID_SIZE * MAX_TOKENS + 4 + static_cast<size_t>(files) * (4 + static_cast<size_t>(fileBytes));
    }

    // The largest replay file of an attempt of `minutes` minutes (at 60 ticks a
    // second, a key tick every tick and a full state every 120), never more
    // than the replay format allows.
    static constexpr int64_t replayBytesFor(int64_t minutes) {
        const int64_t ticks = minutes * 60 * 60;
        const int64_t bytes = ReplayLimits::HEADER_MAX_SIZE + 16 + ticks * ReplayLimits::MIN_TICK_SIZE +
                              (ticks / ReplayLimits::FULL_STATE_INTERVAL + 1) * ReplayLimits::FULL_STATE_SIZE;
        return bytes < ReplayLimits::MAX_FILE_SIZE ? bytes : ReplayLimits::MAX_FILE_SIZE;
    }
};
