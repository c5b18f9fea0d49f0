#include "judgementturns.h"

#include <algorithm>
#include <utility>

namespace {

// Stands for a run not judged in this part: its rank kept, nobody's source.
HeldRun standIn(const HeldRun& h) {
    HeldRun s;
    // One identity for every stand-in, which no replay's digest is: a judge
    // that keeps what it learned by identity keeps one stand-in, and never
    // in place of a real run.
    for (unsigned char& b : s.replayHash.digest) b = 0xff;
    s.samePath = false;
    s.changesKnown = false;
    s.takenOrder = h.takenOrder;
    s.timeMs = h.timeMs;
    return s;
}

}  // namespace

JudgementTurns::JudgementTurns(CopyJudge judge, std::vector<HeldRun> runs, Clock::duration t,
                               std::function<Clock::time_point()> clock)
    : copyRule(std::move(judge)), held(std::move(runs)), turn(t), now(std::move(clock)) {
    shown.reserve(held.size());
    for (const HeldRun& h : held) shown.push_back(standIn(h));
    done = held.empty() || !copyRule;
}

bool JudgementTurns::judgeForATurn(Clock::time_point began) {
    while (!done) {
        const size_t end = std::min(held.size(), next + part);
        for (size_t i = next; i < end; ++i) std::swap(shown[i], held[i]);
        const Clock::time_point partBegan = now();
        const long named = copyRule(shown);
        const Clock::duration took = now() - partBegan;
        for (size_t i = next; i < end; ++i) std::swap(shown[i], held[i]);
        const size_t judged = end - next;
        next = end;
        done = next == held.size() || (named >= 0 && static_cast<size_t>(named) < held.size());
        // The next part as long as half a turn: grown while parts are
        // short, halved when one took longer than a turn.
        if (took * 4 < turn)
            part = std::min(held.size(), judged * 2);
        else if (took > turn)
            part = std::max<size_t>(1, judged / 2);
        if (now() - began >= turn) break;
    }
    return done;
}
