#include "preparedheldruns.h"

#include <sodium.h>

namespace {

// What keeping a run costs beside what it holds: its node in the table and
// its place in the round, and the shared pointer's block, each with the
// allocator's own few words.
constexpr size_t KEEPING_BYTES = 192;

bool isTable(const LevelRates& rates) {
    const std::vector<LevelRates>& all = LevelRates::all();
    return rates.index() < all.size() && &all[rates.index()] == &rates;
}

uint64_t sipHash(const unsigned char* data, size_t size, const std::array<unsigned char, 16>& key) {
    static_assert(crypto_shorthash_BYTES == sizeof(uint64_t), "SipHash's digest is 64 bits");
    uint64_t out = 0;
    crypto_shorthash(reinterpret_cast<unsigned char*>(&out), data, size, key.data());
    return out;
}

std::array<unsigned char, 16> drawnKey() {
    std::array<unsigned char, 16> key;
    static_assert(sizeof key == crypto_shorthash_KEYBYTES, "the digest's key is SipHash's");
    // As the judge's own key (copyjudge.cpp): the server starts libsodium
    // before any judge; unstarted, the key stays all zero.
    key.fill(0);
    if (sodium_init() >= 0) randombytes_buf(key.data(), key.size());
    return key;
}

}  // namespace

PreparedHeldRuns::PreparedHeldRuns(size_t mostBytes)
    : mostBytes(mostBytes), key(drawnKey()), kept(0, KeyHash{key}) {}

PreparedHeldRuns& PreparedHeldRuns::shared() {
    // Never destroyed: a judge on a thread still running at exit may ask it.
    static PreparedHeldRuns* runs = new PreparedHeldRuns();
    return *runs;
}

uint64_t PreparedHeldRuns::digestOf(const std::vector<uint8_t>& encoded) const {
    return sipHash(encoded.data(), encoded.size(), key);
}

size_t PreparedHeldRuns::KeyHash::operator()(const Key& k) const {
    return static_cast<size_t>(sipHash(k.run.digest, sizeof k.run.digest, key) + k.rates);
}

std::shared_ptr<const CopyOdds::Held> PreparedHeldRuns::of(const MD5Hash& run, uint64_t changesDigest,
                                                          const KeyChanges& changes, const LevelRates& rates,
                                                          bool mayAdd, bool& added) {
    added = false;
    // Not kept, so nothing to gain over the bound working it out.
    if (!isTable(rates)) return nullptr;
    const Key k{run, rates.index()};
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto was = kept.find(k);
        if (was != kept.end() && was->second.changes == changesDigest) {
            was->second.asked = true;
            return was->second.held;
        }
    }
    if (!mayAdd) return nullptr;
    // Worked out outside the lock: the other threads' runs need not wait.
    std::shared_ptr<const CopyOdds::Held> prepared = CopyOdds::prepare(changes, rates);
    const size_t bytes = CopyOdds::bytesOf(*prepared) + KEEPING_BYTES;
    added = true;
    std::lock_guard<std::mutex> hold(lock);
    auto [at, isNew] = kept.try_emplace(k);
    Entry& e = at->second;
    if (isNew) {
        round.push_back(k);
    } else {
        held -= e.bytes;
    }
    e.changes = changesDigest;
    e.held = prepared;
    e.bytes = bytes;
    e.asked = false;
    held += bytes;
    evictPast(mostBytes);
    return prepared;
}

void PreparedHeldRuns::evictPast(size_t most) {
    // Each run is passed over at most once before one goes: the hand
    // clears what it passes.
    while (held > most && !round.empty()) {
        const Key k = round.front();
        round.pop_front();
        const auto at = kept.find(k);
        if (at->second.asked) {
            at->second.asked = false;
            round.push_back(k);
            continue;
        }
        held -= at->second.bytes;
        kept.erase(at);
    }
}

size_t PreparedHeldRuns::count() const {
    std::lock_guard<std::mutex> hold(lock);
    return kept.size();
}

size_t PreparedHeldRuns::bytes() const {
    std::lock_guard<std::mutex> hold(lock);
    return held;
}

size_t PreparedHeldRuns::room() const {
    std::lock_guard<std::mutex> hold(lock);
    return held < mostBytes ? mostBytes - held : 0;
}
