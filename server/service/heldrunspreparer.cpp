#include "heldrunspreparer.h"

#include <algorithm>

#include "copyodds.h"
#include "keychanges.h"

namespace {

// The store's copy candidates of a level as an upload of no account sees
// them: every account's held run (no account's name is empty).
VerifiedReplay nobodysUploadOn(const MD5Hash& level) {
    VerifiedReplay v;
    v.levelHash = level;
    return v;
}

}  // namespace

HeldRunsPreparer::Outcome HeldRunsPreparer::prepare(RunStore& store, const std::vector<Level>& levels,
                                                    PreparedHeldRuns& into) {
    Outcome out;
    // Where each level's runs stand (their places only, kept for the reads
    // by part below), to take the levels of the most runs first: their
    // uploads pay the most.
    std::vector<std::vector<HeldRun>> placesOf(levels.size());
    std::vector<size_t> byCount;  // indices into levels
    for (size_t i = 0; i < levels.size(); ++i) {
        if (store.copyCandidates(nobodysUploadOn(levels[i].hash), placesOf[i]) != StoreStatus::Ok) {
            out.storeFailed = true;
            return out;
        }
        if (!placesOf[i].empty()) byCount.push_back(i);
    }
    std::stable_sort(byCount.begin(), byCount.end(),
                     [&placesOf](size_t a, size_t b) { return placesOf[a].size() > placesOf[b].size(); });
    size_t lastBytes = 0;  // of the run prepared last: what the next needs, near enough
    for (const size_t counted : byCount) {
        const Level& level = levels[counted];
        const VerifiedReplay upload = nobodysUploadOn(level.hash);
        const std::vector<HeldRun>& places = placesOf[counted];
        // What a copy of the fastest of them needs, the least any needs: a
        // run too short to reach it is never bounded, so never kept.
        const double leastNeeded = CopyOdds::needed(places.size(), 1);
        bool any = false;
        std::vector<HeldRun> part;
        for (size_t from = 0; from < places.size() && !out.full; from += READ_AT_ONCE) {
            std::vector<MD5Hash> named;
            for (size_t i = from; i < std::min(places.size(), from + READ_AT_ONCE); ++i)
                named.push_back(places[i].replayHash);
            if (store.copyCandidates(upload, part, &named) != StoreStatus::Ok) {
                out.storeFailed = true;
                break;
            }
            for (const HeldRun& h : part) {
                // As the judge prepares them (CopyJudgeOfUpload): runs whose
                // key changes are kept and decode, by their identity.
                KeyChanges changes;
                if (!h.changesKnown || !KeyChanges::decode(h.keyChanges, changes) || changes.size() == 0 ||
                    CopyOdds::mostEvidence(changes.size(), changes.size(), *level.rates) < leastNeeded)
                    continue;
                const size_t before = into.bytes();
                if (into.room() < lastBytes) {
                    out.full = true;
                    break;
                }
                bool added = false;
                if (!into.of(h.replayHash, into.digestOf(h.keyChanges), changes, *level.rates, true, added)) continue;
                if (added) {
                    lastBytes = into.bytes() > before ? into.bytes() - before : lastBytes;
                    ++out.runs;
                    any = true;
                }
            }
        }
        out.levels += any;
        if (out.full || out.storeFailed) break;
    }
    out.bytes = into.bytes();
    return out;
}
