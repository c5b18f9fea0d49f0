#pragma once
// A stand-in for the copy rule in the store's tests: a held run is the
// upload's source when it has the upload's path, or its kept key changes are
// the upload's. It records what
// it was shown, so a test sees which runs the store compares.
#include <memory>
#include <vector>

#include "scorestore.h"

namespace vwtest {

inline CopyJudge sameChangesJudge(const VerifiedReplay& upload,
                                  std::shared_ptr<std::vector<HeldRun>> shown = nullptr) {
    const std::vector<uint8_t> changes = upload.keyChanges;
    return [changes, shown](const std::vector<HeldRun>& held) -> long {
        if (shown) *shown = held;
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].samePath || (held[i].changesKnown && held[i].keyChanges == changes)) return static_cast<long>(i);
        return -1;
    };
}

}  // namespace vwtest
