#pragma once
// The copy rule as the store asks it (CopyJudge): which held run of the level,
// if any, an upload was made from, by the odds of the whole run (CopyOdds).
#include <array>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"
#include "levelrates.h"
#include "preparedheldruns.h"
#include "runstore.h"

class CopyJudgeOfUpload {
public:
    // `uploadChanges`: the upload's KeyChanges::encode; `rates`: its level's
    // honest players' rates of agreement, which the evidence is weighed by.
    // `bounded`: held runs whose evidence bound is below what is needed are
    // passed over without being judged (false only to check that the bound
    // changes nothing). `keptRuns`: where what the bound works out of each
    // held run alone is kept across uploads (none: worked out each time);
    // a judgement adds at most ADDED_AT_MOST runs to it, so that no one
    // upload pays for keeping a whole level's: a run newly kept costs some
    // 38 us of a processor (its memory, new to the process, first touched),
    // some 10 ms at this many, where working it out in the bound's own
    // buffer costs a few. The server prepares the held runs before it
    // serves (HeldRunsPreparer): what is left to the uploads is the runs
    // taken since, and those past what is kept.
    static constexpr int ADDED_AT_MOST = 250;
    CopyJudgeOfUpload(const std::vector<uint8_t>& uploadChanges, const LevelRates& rates, bool bounded = true,
                      PreparedHeldRuns* keptRuns = &PreparedHeldRuns::shared());
    // The earliest held run whose alignment with the upload refuses it, given
    // that all of `held` are compared, each by its rank by time among them;
    // -1 when none; COPY_JUDGE_WANTS_WHOLE_RUNS when a run given by its
    // place alone was not worked out far enough. What it works out of
    // each run is kept (in every copy of this judge) for the next question:
    // asked of the runs read before the store's write and then, inside it,
    // of those and the few taken since, it aligns each run once. One
    // upload's judge, asked by one thread at a time.
    long operator()(const std::vector<HeldRun>& held) const;
    // Each run's rank by time among `held` (HeldRun::rank), the first taken
    // first of equal times and then the order shown.
    static std::vector<size_t> ranksByTime(const std::vector<HeldRun>& held);

private:
    // What is known of one held run as last shown: its evidence, or a bound
    // on it when it was not judged.
    struct Weighed {
        bool samePath = false, changesKnown = false;
        // A digest of the key changes shown, not the changes: a judge
        // kept between an upload's turns would otherwise hold every held
        // run's (5 MB at 10,000 held runs of the longest level). Keyed
        // (digestKey), so no one can make two runs' changes share it.
        uint64_t keyChanges = 0;
        bool judged = false;
        double evidence = 0;  // judged: the evidence; otherwise no more than this
    };
    // Whether `h`'s evidence reaches `needed`, worked out as far as that asks.
    bool refuses(const HeldRun& h, double needed) const;
    // The evidence that `against` (of `againstChanges` changes) was made
    // from `source`, worked out as far as `needed` asks: `judged` when
    // exact, otherwise a bound below `needed`. `run`: the held run `source`
    // is as stored, its key changes' digest `changes` (none: not kept).
    double weigh(const KeyChanges& source, const MD5Hash* run, uint64_t changes, const CopyOdds::Upload& against,
                 int againstChanges, double needed, bool& judged) const;
    // The same of a run given by its place alone, from what was kept of it.
    enum class Answer { Passes, Refuses, Unknown };
    Answer answerKept(const MD5Hash& run, double needed) const;

    KeyChanges upload;
    std::shared_ptr<const CopyOdds::Upload> prepared;
    const LevelRates* rates;
    bool bounded;
    PreparedHeldRuns* preparedRuns;
    std::shared_ptr<int> addedRuns;  // to preparedRuns by this judgement, shared by its copies
    // Drawn for each upload's judge, shared by its copies. With kept runs,
    // a run's key changes are digested under theirs instead, so that one
    // digest serves both.
    std::array<unsigned char, 16> digestKey;
    // Where a run's identity is kept: a SipHash of it under digestKey, so
    // that no uploader can choose identities that crowd one bucket. Looked
    // up for every held run twice an upload (in its part and in the write):
    // a hash table, where a tree compared digests a fifth of the judge's own
    // time.
    struct KeyedIdentity {
        std::array<unsigned char, 16> key;
        size_t operator()(const MD5Hash& run) const;
    };
    std::shared_ptr<std::unordered_map<MD5Hash, Weighed, KeyedIdentity>> weighed;
};
