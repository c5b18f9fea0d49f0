#pragma once
// The copy rule as the store asks it (CopyJudge): which held run of the level,
// if any, an upload was made from, by the odds of the whole run (CopyOdds).
#include <vector>

#include "keychanges.h"
#include "levelrates.h"
#include "scorestore.h"

class CopyJudgeOfUpload {
public:
    // `uploadChanges`: the upload's KeyChanges::encode; `rates`: its level's
    // honest players' rates of agreement, which the evidence is weighed by.
    CopyJudgeOfUpload(const std::vector<uint8_t>& uploadChanges, const LevelRates& rates);
    // The earliest held run whose alignment with the upload refuses it, given
    // that all of `held` are compared; -1 when none.
    long operator()(const std::vector<HeldRun>& held) const;

private:
    KeyChanges upload;
    const LevelRates* rates;
};
