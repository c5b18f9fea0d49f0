#pragma once
// What the store keeps of a replay the verifier passed: its identity, level,
// time, path and press fingerprints from the verification, its uploader and
// its bytes as uploaded.
#include <string>
#include <utility>
#include <vector>

#include "replayverifier.h"
#include "scorestore.h"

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
