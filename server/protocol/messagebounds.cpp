/*
 * Answers two sizing questions from an operation and two settings: how large a request body may
 * be, and how large its reply may become. Both are plain arithmetic over the wire formats, so they
 * can be settled before a body is parsed. Unknown gets 0 from either switch.
 */
#include "messagebounds.h"

#include <algorithm>

#include "protocollimits.h"

MessageBounds::MessageBounds(int64_t wanted, int64_t replayBytes)
    : maxWantedPerSync(wanted), maxReplayBytes(replayBytes) {}

size_t MessageBounds::maxBody(Operation op) const {
    switch (op) {
        case Operation::CreateProfile:
        case Operation::RetrieveProfile:
            return ProtocolLimits::LOGIN_SIZE;
        case Operation::UpdateUnlockedLevels:
            return ProtocolLimits::UNLOCK_SIZE;
        case Operation::GetScores:
            return ProtocolLimits::getScoresSize(ProtocolLimits::MAX_LEVELS);
        case Operation::GetNeededReplays:
        case Operation::GetReplays:
            return ProtocolLimits::idListSize(ProtocolLimits::MAX_IDS);
        case Operation::SubmitReplays:
            // With 2 replays of at most 1000 bytes each this is 4 + 4 + 16 * 8 + 4 + 2 * 1004 =
            // 2148.
            return ProtocolLimits::submitSize(maxWantedPerSync, maxReplayBytes);
        case Operation::Unknown:
            break;
    }
    return 0;
}

size_t MessageBounds::replyBound(Operation op, const std::string& body) const {
    // From the body's length alone (the identities it names, 16 bytes each,
    // after its head), on the event loop: the work parses it.
    const auto named = [&](size_t head) { return body.size() < head ? 0 : (body.size() - head) / 16; };
    const size_t largest = ProtocolLimits::MAX_REPLY_BYTES;
    switch (op) {
        case Operation::CreateProfile:
        case Operation::RetrieveProfile:
            // Sized for a success: version, code, token and player GUID, 40 bytes. A refusal takes
            // 8 and fits.
            return 4 + 4 + 16 + 16;
        case Operation::UpdateUnlockedLevels:
            return 4 + 4 + 4 * ProtocolLimits::TIERS;
        // A 48-byte body names (48 - 16) / 16 = 2 levels, so the bound is 8 + 2 * 380 = 768.
        case Operation::GetScores:
            // Each level: its identity, a count, and its best runs.
            return std::min(largest, 8 + named(16) * (16 + 4 + ProtocolLimits::MAX_SCORES_PER_LEVEL * (4 + 16 + 16)));
        case Operation::GetNeededReplays:
            // A negative setting becomes 0 before the cast; cast directly it would wrap to a huge
            // size and lift the cap.
            return 8 + 16 * std::min(named(8), static_cast<size_t>(std::max<int64_t>(0, maxWantedPerSync)));
        case Operation::SubmitReplays:
            return 4 + 4;
        case Operation::GetReplays: {
            if (body.size() < 8) return 0;
            const size_t each = 4 + static_cast<size_t>(std::max<int64_t>(0, maxReplayBytes));
            return std::min(largest, 8 + named(8) * each);
        }
        case Operation::Unknown:
            break;
    }
    return 0;
}
