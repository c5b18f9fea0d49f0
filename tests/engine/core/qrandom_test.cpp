/*
 * Checks the seeded random generator for range, rough evenness and exact repeatability. The
 * generator keeps one shared state, so each test seeds it before drawing. That state can be read
 * out and passed back as a seed to resume the sequence.
 */
#include "qrandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> draw(unsigned seed, int n) {
    Qor::qsrand(seed);
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(Qor::qrand());
    return v;
}

}  // namespace

TEST(QRandom, StaysInRangeAndReachesBothEnds) {
    Qor::qsrand(12345);
    int lo = Qor::QRAND_MAX, hi = 0;
    // The sum reaches about 200000 * 16383 = 3.3 billion, too much for a 32-bit int.
    long long sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const int r = Qor::qrand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, Qor::QRAND_MAX);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        sum += r;
    }
    EXPECT_EQ(Qor::QRAND_MAX, 32767);
    // About 61 of the 200000 draws should fall below 10, so missing them all would mean a skewed
    // range.
    EXPECT_LT(lo, 10);
    EXPECT_GT(hi, Qor::QRAND_MAX - 10);
    EXPECT_NEAR(static_cast<double>(sum) / n, Qor::QRAND_MAX / 2.0, 200.0);
}

TEST(QRandom, SameSeedRepeatsSequence) {
    EXPECT_EQ(draw(42, 100), draw(42, 100));
    EXPECT_NE(draw(42, 100), draw(43, 100));
    // Stored seeds (prop layouts, replays) must give the same numbers in every build.
    EXPECT_EQ(draw(1, 5), (std::vector<int>{16838, 5758, 10113, 17515, 31051}));
}

TEST(QRandom, EvenAndOddDrawsBothCommon) {
    // Callers take r % 2 as a coin toss.
    Qor::qsrand(7);
    int odd = 0;
    for (int i = 0; i < 10000; ++i) odd += Qor::qrand() & 1;
    EXPECT_GT(odd, 4500);
    EXPECT_LT(odd, 5500);
}

TEST(QRandom, SavedStateGoesOnWithTheSameValues) {
    Qor::qsrand(99);
    Qor::qrand();
    // Saved after one draw, so resuming must continue mid-sequence and not restart from seed 99.
    const unsigned saved = Qor::qrandState();
    std::vector<int> ahead;
    for (int i = 0; i < 5; ++i) ahead.push_back(Qor::qrand());
    Qor::qsrand(7);  // a side computation draws from a seed of its own
    Qor::qrand();
    Qor::qsrand(saved);
    std::vector<int> again;
    for (int i = 0; i < 5; ++i) again.push_back(Qor::qrand());
    EXPECT_EQ(again, ahead);
}
