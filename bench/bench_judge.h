#pragma once
// The server's own verdict on an upload, for the copy rule's benchmarks: the
// run recorded by the game's recorder, verified as an upload is, and judged
// by the store's judge (CopyJudgeOfUpload) against held runs given as the
// store would show them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "copyjudge.h"
#include "levelcatalog.h"
#include "replayrecorder.h"
#include "replayverifier.h"
#include "runstore.h"

// A run of keys per tick recorded under `name` and verified.
inline VerifyResult recordedAndVerified(const QuibLevel& level, const std::vector<uint8_t>& keys,
                                        const std::string& name, const LevelCatalog& catalog) {
    const RecordedAttempt a = recordAttempt(level, keys, name, MD5Hash(), 7);
    return verifyReplay(std::vector<uint8_t>(a.file.begin(), a.file.end()), catalog);
}

// A verified run as the store shows it held, the `order`th taken.
inline HeldRun heldRunOf(const VerifyResult& v, const std::string& name, int64_t order) {
    HeldRun h;
    h.nameKey = name;
    h.replayHash = v.replayHash;
    h.changesKnown = true;
    h.keyChanges = v.keyChanges;
    h.takenOrder = order;
    h.timeMs = v.timeMs;
    return h;
}

// `source` held alone, or as the fastest of `many` held runs (the others
// slower and nobody's source: runs whose key changes the store does not know,
// which the judge passes over, so only the count and the ranks weigh).
inline std::vector<HeldRun> heldWith(const HeldRun& source, size_t many) {
    std::vector<HeldRun> held;
    held.reserve(many);
    held.push_back(source);
    for (size_t i = 1; i < many; ++i) {
        HeldRun other;
        other.nameKey = "other" + std::to_string(i);
        other.changesKnown = false;
        other.takenOrder = static_cast<int64_t>(i);
        other.timeMs = source.timeMs + 1 + static_cast<int64_t>(i);
        held.push_back(std::move(other));
    }
    return held;
}

// Whether the judge refuses `upload` (verified) against `held`.
inline bool refusedAgainst(const VerifyResult& upload, const std::vector<HeldRun>& held) {
    return CopyJudgeOfUpload(upload.keyChanges, *upload.copyRates)(held) >= 0;
}

// The stream the figures are printed to: the replay reader prints a line for
// every file it reads on stdout, thousands in a search, so stdout is quieted
// and the figures keep a copy of it.
inline FILE* figuresStream() {
    static FILE* figures = [] {
        fflush(stdout);
        FILE* f = fdopen(dup(STDOUT_FILENO), "w");
        if (!f) return stdout;
        if (!freopen("/dev/null", "w", stdout)) return f;
        return f;
    }();
    return figures;
}
