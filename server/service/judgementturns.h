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
// evidence it needs are those of the whole judgement; the runs not in the
// part are shown as a stand-in that is nobody's source (another path, key
// changes unknown: never aligned). A judge that keeps what it worked out of
// each run (CopyJudgeOfUpload) then answers the store's write, which asks
// it again of every run held by then, from what the parts worked out. Only
// each run's identity and place (when taken, its time, its rank by time,
// worked out once rather than at every part) are kept between turns; a
// part's runs are read again by identity when it comes, so an upload waiting
// for its next turn holds 40 bytes a held run here, not their key changes
// (5 MB at 10,000 held runs of the longest level).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "runstore.h"

class JudgementTurns {
public:
    using Clock = std::chrono::steady_clock;
    // The held runs of those named, in the order named (RunStore::
    // copyCandidates); false when they could not be read.
    using ReadRuns = std::function<bool(const std::vector<MD5Hash>& named, std::vector<HeldRun>& runs)>;
    // `held`: every run of the upload's level, the first taken first.
    // `turn`: the time a part may take before the rest waits for another
    // turn (zero: one run a part).
    JudgementTurns(CopyJudge judge, const std::vector<HeldRun>& held, ReadRuns read, Clock::duration turn,
                   std::function<Clock::time_point()> now = Clock::now);

    // Judges runs until the turn that began at `began` has had its time (at
    // least one part): true once every run is judged, one was named the
    // upload's source, or a part could not be read in READ_TRIES turns in a
    // row (unread()), false while runs are left. A part that cannot be read
    // ends the turn and is read again in the next: left to the write, the
    // rest of the judgement would be taken there in one go, holding a thread
    // for seconds, uncharged to the address.
    bool judgeForATurn(Clock::time_point began);
    // A passing store failure is over by the next turn or two; one that
    // lasts fails the upload as any store failure does.
    static constexpr int READ_TRIES = 3;
    // The judgement ended on a part it could not read: not whole, so not
    // for the write to decide on.
    bool unread() const { return failedReads >= READ_TRIES; }
    const CopyJudge& judge() const { return copyRule; }
    // Every run as the store's write shows them to judge(), by its place
    // alone (HeldRun::placeOnly), in the order given.
    std::vector<HeldRun> byPlace() const;

private:
    struct Place {
        MD5Hash replayHash;
        int64_t takenOrder = 0;
        int64_t timeMs = 0;
        size_t rank = 0;  // by time among all, worked out once
    };
    enum class Part { GoesOn, Ends, Unread };
    // One part, `places` [from, to): the runs read and shown at their
    // places in `shown` (stand-ins elsewhere, and there again after).
    Part judgePart(size_t from, size_t to, std::vector<HeldRun>& shown);

    CopyJudge copyRule;
    std::vector<Place> places;
    ReadRuns read;
    const Clock::duration turn;
    const std::function<Clock::time_point()> now;
    size_t next = 0;  // the first run not yet judged
    size_t part = 1;  // the runs a part judges, grown or shrunk to fit the turn
    int failedReads = 0;  // of the part at `next`, in a row
    bool done = false;
};
