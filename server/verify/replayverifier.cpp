#include "replayverifier.h"

VerifyResult verifyReplay(const std::vector<uint8_t>& replayFileBytes, const LevelCatalog& levels) {
    (void)replayFileBytes;
    (void)levels;
    VerifyResult r;
    r.outcome = VerifyOutcome::Unreadable;
    r.reason = "verification is not built yet";
    return r;
}

const char* verifyOutcomeName(VerifyOutcome outcome) {
    switch (outcome) {
        case VerifyOutcome::Verified: return "verified";
        case VerifyOutcome::Unreadable: return "unreadable";
        case VerifyOutcome::UnknownLevel: return "unknown level";
        case VerifyOutcome::NotAWin: return "not a win";
        case VerifyOutcome::TimeMismatch: return "time mismatch";
        case VerifyOutcome::StateMismatch: return "state mismatch";
        case VerifyOutcome::TooLong: return "too long";
    }
    return "unknown outcome";
}
