// The press fingerprints: what a shared stretch of presses keeps in common
// whatever is done around it, and what is too few to tell.
#include "runfingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "playerstate.h"

namespace {

// A run of key changes: keys held for a number of ticks each.
struct Hold {
    uint8_t keys;
    int ticks;
};
std::vector<uint8_t> ticksOf(const std::vector<Hold>& holds) {
    std::vector<uint8_t> out;
    for (const Hold& h : holds) out.insert(out.end(), static_cast<size_t>(h.ticks), h.keys);
    return out;
}

const uint8_t U = PlayerState::KEY_BIT_UP, D = PlayerState::KEY_BIT_DOWN, L = PlayerState::KEY_BIT_LEFT,
              R = PlayerState::KEY_BIT_RIGHT, F = PlayerState::KEY_BIT_FIRE;

// `changes` key changes at uneven intervals, drawn from `seed`.
std::vector<Hold> presses(int changes, unsigned seed) {
    const uint8_t keys[] = {U, L, R, U | L, U | R, F, D, 0};
    std::vector<Hold> out;
    uint8_t last = 0;
    for (int i = 0; i < changes; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint8_t k = keys[(seed >> 16) % 8];
        if (k == last) k = keys[((seed >> 16) + 1) % 8];
        out.push_back({k, 3 + static_cast<int>((seed >> 8) % 40)});
        last = k;
    }
    return out;
}

// Keys no run of presses() holds: keeps a stretch from running into what is
// around it.
const Hold kApart = {static_cast<uint8_t>(U | D | L | R), 4};

bool share(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (uint64_t x : a)
        if (std::find(b.begin(), b.end(), x) != b.end()) return true;
    return false;
}

std::vector<uint64_t> printsOf(const std::vector<Hold>& holds) {
    return RunFingerprint::ofKeys(ticksOf(holds));
}

// Measured (bench/fingerprint_bench.cpp, bench/README.md): a smaller window
// takes independent players' attempts for copies, and a larger one leaves
// more short runs nobody's. Moving either means measuring again.
TEST(RunFingerprintTest, TheWindowAndTheLeastChangesAreTheMeasuredOnes) {
    EXPECT_EQ(RunFingerprint::WINDOW_CHANGES, 6);
    EXPECT_EQ(RunFingerprint::MIN_CHANGES, 6);
    // A run of five changes is too few to tell; of six or seven, it has prints,
    // and an exact copy of it shares them.
    const std::vector<Hold> seven = presses(7, 1);
    for (size_t n = 5; n <= 7; ++n) {
        const std::vector<Hold> run(seven.begin(), seven.begin() + static_cast<std::ptrdiff_t>(n));
        const std::vector<uint64_t> prints = printsOf(run);
        EXPECT_EQ(prints.empty(), n < 6) << n << " changes";
        EXPECT_EQ(prints.size(), n < 6 ? 0u : 1u) << n << " changes: the least of its hashes";
        std::vector<Hold> later = run;
        later.insert(later.begin(), Hold{0, 30});
        EXPECT_EQ(printsOf(later), prints) << n << " changes: its exact copy, played 30 ticks later";
    }
    // One key held from the first tick is one change: nobody's.
    EXPECT_TRUE(RunFingerprint::ofKeys(std::vector<uint8_t>(600, U)).empty());
}

// The hashes are stored: a run printed before an upgrade must still match
// one printed after it, the shortest runs that had prints included.
TEST(RunFingerprintTest, TheHashesOfARunNeverChange) {
    const std::vector<uint64_t> expected = {1149958605518767882u, 5351503728123795022u};
    EXPECT_EQ(printsOf(presses(12, 7)), expected);
    const std::vector<uint64_t> eight = {5351503728123795022u};
    EXPECT_EQ(printsOf(presses(8, 7)), eight);
}

// What a copier does to a run around a stretch he keeps: every such copy
// shares a fingerprint with the run.
TEST(RunFingerprintTest, AStretchOfTheSamePressesIsFoundWhateverIsDoneAroundIt) {
    const std::vector<Hold> own = presses(40, 3);
    const std::vector<uint64_t> ownPrints = printsOf(own);
    ASSERT_FALSE(ownPrints.empty());
    struct Edit {
        const char* what;
        std::vector<uint8_t> keys;
    };
    std::vector<Edit> edits;
    {
        std::vector<uint8_t> k = ticksOf(own);
        k[k.size() - 5] ^= R;
        edits.push_back({"one key flipped on one tick near the end", k});
    }
    {
        std::vector<Hold> h = own;
        h[2].ticks -= 2;
        edits.push_back({"ticks cut near the start", ticksOf(h)});
    }
    {
        std::vector<uint8_t> k(2, 0);
        const std::vector<uint8_t> rest = ticksOf(own);
        k.insert(k.end(), rest.begin(), rest.end());
        edits.push_back({"every press two ticks later", k});
    }
    {
        std::vector<Hold> h = own;
        h[0].ticks += 1;
        edits.push_back({"the first keys held a tick longer", ticksOf(h)});
    }
    {
        std::vector<Hold> h = own;
        h.back().ticks += 500;
        edits.push_back({"a longer idle ending", ticksOf(h)});
    }
    {
        std::vector<uint8_t> k = ticksOf(own);
        for (size_t t = 0; t < k.size(); t += 3) k[t] |= 64;
        edits.push_back({"padded with a bit the ship does not read", k});
    }
    {
        std::vector<Hold> h = presses(9, 99);
        h.push_back(kApart);
        h.insert(h.end(), own.begin() + 10, own.begin() + 18);  // eight changes kept, nothing else
        h.push_back(kApart);
        const std::vector<Hold> after = presses(9, 98);
        h.insert(h.end(), after.begin(), after.end());
        edits.push_back({"only eight changes kept, amid other presses", ticksOf(h)});
    }
    for (const Edit& e : edits) EXPECT_TRUE(share(RunFingerprint::ofKeys(e.keys), ownPrints)) << e.what;
}

TEST(RunFingerprintTest, RunsThatShareFewerChangesThanAWindowShareNothing) {
    const std::vector<Hold> own = presses(40, 3);
    std::vector<Hold> other = presses(12, 5);
    other.push_back(kApart);
    other.insert(other.end(), own.begin() + 10, own.begin() + 15);  // five changes alike
    other.push_back(kApart);
    const std::vector<Hold> after = presses(12, 6);
    other.insert(other.end(), after.begin(), after.end());
    EXPECT_FALSE(share(printsOf(other), printsOf(own)));
    // The same presses a tick apart anywhere in every window: another run.
    std::vector<Hold> jittered = own;
    for (size_t i = 0; i < jittered.size(); i += 4) jittered[i].ticks += 1;
    EXPECT_FALSE(share(printsOf(jittered), printsOf(own)));
}

}  // namespace
