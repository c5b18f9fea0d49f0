#pragma once
// What the store keeps of a replay the verifier passed: its identity, level,
// time, path and press fingerprints from the verification, its uploader and
// its bytes as uploaded.
#include <string>
#include <utility>
#include <vector>

#include "replayverifier.h"
#include "runstore.h"

// Why a run made from another account's run is refused.
constexpr const char* COPY_REASON = "a copy of a run another player holds";

inline VerifiedReplay verifiedRunOf(const VerifyResult& result, const std::string& nameKey,
                                    std::vector<uint8_t> bytes) {
    VerifiedReplay v;
    v.replayHash = result.replayHash;
    v.levelHash = result.levelHash;
    v.nameKey = nameKey;
    v.timeMs = result.timeMs;
    v.pathDigest = result.pathDigest;
    v.fingerprints = result.fingerprints;
    v.keyChanges = result.keyChanges;
    v.bytes = std::move(bytes);
    return v;
}
