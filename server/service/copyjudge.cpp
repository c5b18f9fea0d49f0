#include "copyjudge.h"

#include "copyodds.h"

CopyJudgeOfUpload::CopyJudgeOfUpload(const std::vector<uint8_t>& uploadChanges, const LevelRates& levelRates)
    : rates(&levelRates) {
    // The verifier made these bytes: they always decode.
    KeyChanges::decode(uploadChanges, upload);
}

long CopyJudgeOfUpload::operator()(const std::vector<HeldRun>& held) const {
    const double needed = CopyOdds::needed(held.size());
    for (size_t i = 0; i < held.size(); ++i) {
        const HeldRun& h = held[i];
        KeyChanges source;
        if (h.changesKnown) {
            // A stored value that does not decode is damage: it is nobody's
            // source rather than a reason to refuse anyone.
            if (!KeyChanges::decode(h.keyChanges, source)) continue;
        } else if (h.samePath) {
            // Not yet filled in, but the same path is the same presses, up
            // to presses that move nothing: judged as the upload's own.
            source = upload;
        } else {
            continue;
        }
        if (CopyOdds::mostEvidence(source.size(), upload.size(), *rates) < needed) continue;
        if (CopyOdds::judge(source, upload, *rates).evidence >= needed) return static_cast<long>(i);
    }
    return -1;
}
