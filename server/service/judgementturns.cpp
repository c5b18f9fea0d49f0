#include "judgementturns.h"

#include <algorithm>
#include <utility>

#include "copyjudge.h"

namespace {

// Stands for a run not in the part: its rank kept, nobody's source.
HeldRun standIn(int64_t takenOrder, int64_t timeMs, size_t rank) {
    HeldRun s;
    // One identity for every stand-in, which no replay's digest is: a judge
    // that keeps what it learned by identity keeps one stand-in, and never
    // in place of a real run.
    for (unsigned char& b : s.replayHash.digest) b = 0xff;
    s.samePath = false;
    s.changesKnown = false;
    s.takenOrder = takenOrder;
    s.timeMs = timeMs;
    s.rank = rank;
    return s;
}

}  // namespace

JudgementTurns::JudgementTurns(CopyJudge judge, const std::vector<HeldRun>& held, ReadRuns r, Clock::duration t,
                               std::function<Clock::time_point()> clock)
    : copyRule(std::move(judge)), read(std::move(r)), turn(t), now(std::move(clock)) {
    places.reserve(held.size());
    const std::vector<size_t> ranks = CopyJudgeOfUpload::ranksByTime(held);
    for (size_t i = 0; i < held.size(); ++i)
        places.push_back({held[i].replayHash, held[i].takenOrder, held[i].timeMs, ranks[i]});
    done = places.empty() || !copyRule;
}

JudgementTurns::Part JudgementTurns::judgePart(size_t from, size_t to, std::vector<HeldRun>& shown) {
    std::vector<MD5Hash> partRuns;
    for (size_t i = from; i < to; ++i) partRuns.push_back(places[i].replayHash);
    std::vector<HeldRun> due;
    if (!read(partRuns, due)) return Part::Unread;
    // Each run read to its place; one no longer shown (refused since by the
    // fill) stays a stand-in.
    size_t at = from;
    for (HeldRun& h : due) {
        while (at < to && places[at].replayHash != h.replayHash) ++at;
        if (at == to) break;
        h.rank = places[at].rank;
        shown[at++] = std::move(h);
    }
    const long named = copyRule(shown);
    // Stand-ins again for the turn's next part.
    for (size_t i = from; i < to; ++i) shown[i] = standIn(places[i].takenOrder, places[i].timeMs, places[i].rank);
    const bool inPart = named >= 0 && static_cast<size_t>(named) >= from && static_cast<size_t>(named) < to;
    return inPart ? Part::Ends : Part::GoesOn;
}

std::vector<HeldRun> JudgementTurns::byPlace() const {
    std::vector<HeldRun> out(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        out[i].replayHash = places[i].replayHash;
        out[i].takenOrder = places[i].takenOrder;
        out[i].timeMs = places[i].timeMs;
        out[i].placeOnly = true;
    }
    return out;
}

bool JudgementTurns::judgeForATurn(Clock::time_point began) {
    // Every run shown, as a stand-in but the part's: made once a turn for
    // the turn's parts (a turn's first parts are a few runs each, and
    // thousands of stand-ins made for each cost more than judging them),
    // and let go between turns, where an upload keeps only the places. In
    // the thread's own list, emptied and filled again: at 10,000 held runs
    // it is over a megabyte, which the server's allocator maps afresh for
    // each (runServer) and the system hands over a page at a time, some 3 ms
    // a turn; kept, a thread holds the list of the most runs it showed.
    thread_local std::vector<HeldRun> shown;
    shown.clear();
    if (!done) {
        shown.reserve(places.size());
        for (const Place& p : places) shown.push_back(standIn(p.takenOrder, p.timeMs, p.rank));
    }
    while (!done) {
        const size_t end = std::min(places.size(), next + part);
        const Clock::time_point partBegan = now();
        const Part outcome = judgePart(next, end, shown);
        if (outcome == Part::Unread) {
            // The same part again next turn, or never once it has had its tries.
            done = ++failedReads >= READ_TRIES;
            break;
        }
        failedReads = 0;
        const Clock::duration took = now() - partBegan;
        const size_t judged = end - next;
        next = end;
        done = outcome == Part::Ends || next == places.size();
        // The next part as long as half a turn: grown while parts are
        // short, halved when one took longer than a turn.
        if (took * 4 < turn)
            part = std::min(places.size(), judged * 2);
        else if (took > turn)
            part = std::max<size_t>(1, judged / 2);
        if (now() - began >= turn) break;
    }
    return done;
}
