#pragma once
// What the copy rule's bound works out of a held run alone (CopyOdds::Held),
// kept across uploads: every upload of a level is bounded against each of
// its held runs, and that part is the same for all of them, so working it
// out again for each upload cost every upload a share of its processor time
// at 10,000 held runs (bench/README.md, copycost_bench).
//
// Kept by the run's identity and the rates it was worked out under; it
// stands only while the run's key changes are those it was worked out from
// (a keyed digest of them), so a run filled in or superseded under the same
// identity, or judged under other rates, is worked out again. Bounded in
// memory: past `mostBytes`, runs not asked for since they were last passed
// by go first (a removed run, never asked for again, goes so). Rates that
// are not one of the server's tables (LevelRates::all) have no lasting
// identity: their runs are worked out and not kept. Shared by the threads
// that judge.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"
#include "levelrates.h"
#include "md5hash.h"

class PreparedHeldRuns {
public:
    // 5,753 bytes a held run of the longest shipped level's (238 changes,
    // copycost_bench, with the key-order reading's steps from far back):
    // some 23,000 such runs, two levels of 10,000 held runs of it, and many
    // more of shorter runs.
    static constexpr size_t MOST_BYTES = size_t{128} << 20;
    explicit PreparedHeldRuns(size_t mostBytes = MOST_BYTES);
    // The one the server's judges share.
    static PreparedHeldRuns& shared();

    // The digest of a run's key changes (as stored) that `of` is given.
    uint64_t digestOf(const std::vector<uint8_t>& encoded) const;
    // The held run `run` prepared: `changesDigest` the digest of its key
    // changes, `changes` the same decoded, `rates` its level's. Where none
    // stands for it: worked out and kept when `mayAdd` (`added` says so),
    // else nothing.
    std::shared_ptr<const CopyOdds::Held> of(const MD5Hash& run, uint64_t changesDigest, const KeyChanges& changes,
                                             const LevelRates& rates, bool mayAdd, bool& added);
    // What is kept: the runs, and the memory they hold with their keeping.
    size_t count() const;
    size_t bytes() const;
    // What may still be kept before runs are evicted, in bytes.
    size_t room() const;

private:
    struct Key {
        MD5Hash run;
        size_t rates;  // LevelRates::index()
        bool operator==(const Key& o) const { return run == o.run && rates == o.rates; }
    };
    struct KeyHash {
        std::array<unsigned char, 16> key;
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        uint64_t changes = 0;
        std::shared_ptr<const CopyOdds::Held> held;
        size_t bytes = 0;
        bool asked = false;  // since the eviction's hand last passed it
    };
    void evictPast(size_t most);

    const size_t mostBytes;
    // Drawn once: no uploader can choose runs that crowd one bucket, nor
    // key changes that pass for others'.
    std::array<unsigned char, 16> key;
    mutable std::mutex lock;
    std::unordered_map<Key, Entry, KeyHash> kept;
    // Every kept run, the eviction's hand at the front (CLOCK): a run
    // asked for since the hand last passed it goes round again. A hit only
    // marks its entry, where a list of use would be relinked at every one
    // of some 10,000 runs an upload.
    std::deque<Key> round;
    size_t held = 0;  // bytes
};
