// TEST DOUBLE: see levelcatalog.h here.
#include "levelcatalog.h"
#include "replayverifier.h"

int LevelCatalog::load(const std::string&, const std::string&) { return 0; }
bool LevelCatalog::has(const MD5Hash&) const { return false; }
int LevelCatalog::tierOf(const MD5Hash&) const { return -1; }
std::vector<MD5Hash> LevelCatalog::levelsOfTier(int) const { return {}; }
size_t LevelCatalog::size() const { return 0; }

VerifyResult verifyReplay(const std::vector<uint8_t>&, const LevelCatalog&) {
    VerifyResult r;
    r.outcome = VerifyOutcome::UnknownLevel;
    r.reason = "no verifier in this build (test double)";
    return r;
}

const char* verifyOutcomeName(VerifyOutcome o) {
    switch (o) {
        case VerifyOutcome::Verified: return "verified";
        case VerifyOutcome::Unreadable: return "unreadable";
        case VerifyOutcome::UnknownLevel: return "unknown level";
        case VerifyOutcome::NotAWin: return "not a win";
        case VerifyOutcome::TimeMismatch: return "time mismatch";
        case VerifyOutcome::StateMismatch: return "state mismatch";
        case VerifyOutcome::TooLong: return "too long";
    }
    return "?";
}
