#pragma once
// The held runs' part of the copy rule's bound (CopyOdds::Held) worked out
// before the server serves, from the store, into the judges' PreparedHeldRuns:
// left to the uploads, a judgement keeps at most ADDED_AT_MOST runs more
// (CopyJudgeOfUpload) and works out every other run not yet kept for itself,
// so after a start each of the first 40 uploads of a level of 10,000 held
// runs paid some 35 to 45 ms of a processor more than the next (bench/
// README.md, copycost_bench). Here it is paid once, some 30 to 40 us a run.
//
// The levels holding the most runs first, each level's runs read a part at a
// time (a level of 10,000 held runs is 5 MB of key changes), until what the
// judges keep would pass its bound: what is left is worked out by the uploads
// as before. A store failure ends it early; nothing is lost, the uploads
// prepare the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "levelrates.h"
#include "md5hash.h"
#include "preparedheldruns.h"
#include "runstore.h"

class HeldRunsPreparer {
public:
    struct Level {
        MD5Hash hash;
        const LevelRates* rates = nullptr;  // the rates its uploads are judged under
    };
    struct Outcome {
        size_t levels = 0;  // with a run prepared
        size_t runs = 0;
        size_t bytes = 0;  // held by the judges' kept runs after it
        bool full = false;  // stopped at the kept runs' bound
        bool storeFailed = false;
    };
    // Runs read whole at once: some 500 KB of key changes at the longest
    // shipped level's.
    static constexpr size_t READ_AT_ONCE = 1000;
    static Outcome prepare(RunStore& store, const std::vector<Level>& levels, PreparedHeldRuns& into);
};
