#pragma once
// An upload's copy judgement taken a few held runs at a time, each part
// within a turn's share of the threads' time: judging an upload of many key
// changes against thousands of held runs takes seconds, and in one turn it
// would hold a verification thread that long while other addresses wait
// (a few dozen addresses, each used once, would keep every thread for
// minutes). Between parts, the address's next turn waits behind the others'
// (FairPool), and what a part takes is charged to its address.
//
// The judge is shown every run each time, so each run's rank and the
// evidence it needs are those of the whole judgement; the runs not yet due
// are shown as a stand-in that is nobody's source (another path, key
// changes unknown: never aligned). A judge that keeps what it worked out of
// each run (CopyJudgeOfUpload) then answers the store's write, which asks
// it again of every run held by then, from what the parts worked out.
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "runstore.h"

class JudgementTurns {
public:
    using Clock = std::chrono::steady_clock;
    // `held`: the runs of the upload's level (RunStore::copyCandidates).
    // `turn`: the time a part may take before the rest waits for another
    // turn (zero: one run a part).
    JudgementTurns(CopyJudge judge, std::vector<HeldRun> held, Clock::duration turn,
                   std::function<Clock::time_point()> now = Clock::now);

    // Judges runs until the turn that began at `began` has had its time (at
    // least one run): true once every run is judged or one was named the
    // upload's source (the write's judgement decides), false while runs are
    // left.
    bool judgeForATurn(Clock::time_point began);
    const CopyJudge& judge() const { return copyRule; }

private:
    CopyJudge copyRule;
    std::vector<HeldRun> held;
    std::vector<HeldRun> shown;  // `held` as the parts show it
    const Clock::duration turn;
    const std::function<Clock::time_point()> now;
    size_t next = 0;   // the first run not yet judged
    size_t part = 1;   // the runs a part judges, grown or shrunk to fit the turn
    bool done = false;
};
