#include "copyjudge.h"

#include <sodium.h>

#include <algorithm>
#include <tuple>
#include <utility>

CopyJudgeOfUpload::CopyJudgeOfUpload(const std::vector<uint8_t>& uploadChanges, const LevelRates& levelRates,
                                     bool bounded, PreparedHeldRuns* keptRuns)
    : rates(&levelRates), bounded(bounded), preparedRuns(keptRuns), addedRuns(std::make_shared<int>(0)) {
    static_assert(sizeof digestKey == crypto_shorthash_KEYBYTES, "the digest's key is SipHash's");
    // The server starts only once libsodium has (serverprogram.cpp): asked
    // again, it only says so. Unstarted, the key stays all zero, a digest
    // still, only one that can be foreseen.
    digestKey.fill(0);
    if (sodium_init() >= 0) randombytes_buf(digestKey.data(), digestKey.size());
    weighed = std::make_shared<std::unordered_map<MD5Hash, Weighed, KeyedIdentity>>(0, KeyedIdentity{digestKey});
    // The verifier made these bytes: they always decode.
    KeyChanges::decode(uploadChanges, upload);
    prepared = CopyOdds::prepare(upload);
}

size_t CopyJudgeOfUpload::KeyedIdentity::operator()(const MD5Hash& run) const {
    uint64_t h = 0;
    crypto_shorthash(reinterpret_cast<unsigned char*>(&h), run.digest, sizeof run.digest, key.data());
    return static_cast<size_t>(h);
}

std::vector<size_t> CopyJudgeOfUpload::ranksByTime(const std::vector<HeldRun>& held) {
    // Sorted as a list of their own, equal ones in the order shown.
    std::vector<std::tuple<int64_t, int64_t, size_t>> byTime;
    byTime.reserve(held.size());
    for (size_t i = 0; i < held.size(); ++i) byTime.emplace_back(held[i].timeMs, held[i].takenOrder, i);
    std::sort(byTime.begin(), byTime.end());
    std::vector<size_t> rank(held.size());
    for (size_t r = 0; r < byTime.size(); ++r) rank[std::get<2>(byTime[r])] = r + 1;
    return rank;
}

long CopyJudgeOfUpload::operator()(const std::vector<HeldRun>& held) const {
    // Each run's rank by time among all held now, which sets the evidence a
    // copy of it needs: as given when every run's is.
    const bool ranked = std::all_of(held.begin(), held.end(), [](const HeldRun& h) { return h.rank != 0; });
    const std::vector<size_t> rank = ranked ? std::vector<size_t>() : ranksByTime(held);
    for (size_t i = 0; i < held.size(); ++i) {
        const size_t r = ranked ? held[i].rank : rank[i];
        // A run whose key changes are not known and whose path is another
        // is nobody's source (a stand-in for a run judged in another part
        // is one): passed over without a digest or a lookup, as thousands
        // are in every part of a judgement in turns.
        if (held[i].placeOnly) {
            const Answer a = answerKept(held[i].replayHash, CopyOdds::needed(held.size(), r));
            if (a == Answer::Unknown) return COPY_JUDGE_WANTS_WHOLE_RUNS;
            if (a == Answer::Refuses) return static_cast<long>(i);
            continue;
        }
        if (!held[i].changesKnown && !held[i].samePath) continue;
        if (refuses(held[i], CopyOdds::needed(held.size(), r))) return static_cast<long>(i);
    }
    return -1;
}

CopyJudgeOfUpload::Answer CopyJudgeOfUpload::answerKept(const MD5Hash& run, double needed) const {
    // Shown whole before in this judgement and unchanged since (the store
    // says so by giving only its place): what was worked out of it stands
    // while it says enough at what is needed now.
    const auto was = weighed->find(run);
    if (was == weighed->end()) return Answer::Unknown;
    const Weighed& w = was->second;
    if (w.evidence >= needed) return w.judged ? Answer::Refuses : Answer::Unknown;
    return Answer::Passes;
}

bool CopyJudgeOfUpload::refuses(const HeldRun& h, double needed) const {
    // SipHash, a few times faster than an MD5 of the changes: two of them
    // for every held run of every upload.
    static_assert(crypto_shorthash_BYTES == sizeof(uint64_t), "SipHash's digest is 64 bits");
    uint64_t changes = 0;
    if (preparedRuns) {
        changes = preparedRuns->digestOf(h.keyChanges);
    } else {
        crypto_shorthash(reinterpret_cast<unsigned char*>(&changes), h.keyChanges.data(), h.keyChanges.size(),
                         digestKey.data());
    }
    // Known only while the run is as it was shown then (the fill may have
    // filled it in since); a bound known only while below what is needed.
    // One lookup whether it was shown before or not: each is made for
    // every held run twice an upload.
    const auto [was, isNew] = weighed->try_emplace(h.replayHash);
    Weighed& w = was->second;
    if (!isNew && w.samePath == h.samePath && w.changesKnown == h.changesKnown && w.keyChanges == changes &&
        (w.judged || w.evidence < needed))
        return w.evidence >= needed;
    w = Weighed();
    w.samePath = h.samePath;
    w.changesKnown = h.changesKnown;
    w.keyChanges = changes;
    KeyChanges source;
    // Where the source is the held run as stored, what is kept of it may serve.
    const MD5Hash* kept = nullptr;
    if (h.changesKnown) {
        // A stored value that does not decode is damage: it is nobody's
        // source rather than a reason to refuse anyone.
        if (!KeyChanges::decode(h.keyChanges, source)) source = KeyChanges();
        kept = &h.replayHash;
    } else if (h.samePath) {
        // Not yet filled in, but the same path is the same presses, up
        // to presses that move nothing: judged as the upload's own.
        source = upload;
    }
    w.evidence = weigh(source, kept, changes, *prepared, upload.size(), needed, w.judged);
    if (h.samePath && h.changesKnown && source.size() > 0) {
        // The same path is the held run itself, whatever keys the upload
        // reads as (a key more on a tick where it moves nothing is no
        // change of its path): at least the evidence of its exact copy,
        // which is below what is needed only where the run is nobody's.
        bool exactJudged = false;
        const double exact =
            weigh(source, kept, changes, *CopyOdds::prepare(source), source.size(), needed, exactJudged);
        // The more of the two; known exactly where that one was judged and
        // the other's bound is no more.
        w.judged = (exact >= w.evidence && exactJudged) || (w.evidence >= exact && w.judged);
        w.evidence = std::max(w.evidence, exact);
    }
    return w.evidence >= needed;
}

double CopyJudgeOfUpload::weigh(const KeyChanges& source, const MD5Hash* run, uint64_t changes,
                                const CopyOdds::Upload& against, int againstChanges, double needed, bool& judged) const {
    judged = false;
    double evidence = CopyOdds::mostEvidence(source.size(), againstChanges, *rates);
    if (evidence >= needed && bounded) {
        std::shared_ptr<const CopyOdds::Held> held;
        if (run && preparedRuns && source.size() > 0) {
            bool added = false;
            held = preparedRuns->of(*run, changes, source, *rates, *addedRuns < ADDED_AT_MOST, added);
            *addedRuns += added;
        }
        evidence = CopyOdds::evidenceBound(source, against, *rates, needed, held.get());
    }
    if (evidence >= needed) {
        evidence = CopyOdds::judge(source, against, *rates).evidence;
        judged = true;
    }
    return evidence;
}
