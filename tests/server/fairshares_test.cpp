// Which holding of an address past its share gives way (the share itself:
// addressbudget_test.cpp, through the front's totals).
#include <gtest/gtest.h>

#include <deque>

#include "fairshares.h"

namespace {

using First = FairShares::First;

// Holdings listed oldest first (as the pool's queue of an address lists its
// jobs); the one being worked on (4) may not give way; an empty list has none.
TEST(FairShares, TheNewestOrTheOldestHoldingThatMayGivesWay) {
    const std::deque<int> held = {1, 2, 3, 4}, empty;
    const auto notWorking = [](int id) { return id != 4; };
    const auto none = [](int) { return false; };
    const struct {
        First first;
        bool anyMay;
        bool emptyList;
        int expected;  // 0: none
    } cases[] = {
        {First::Newest, true, false, 3},
        {First::Oldest, true, false, 1},
        {First::Newest, false, false, 0},
        {First::Oldest, false, false, 0},
        {First::Newest, true, true, 0},
        {First::Oldest, true, true, 0},
    };
    for (const auto& c : cases) {
        const std::deque<int>& list = c.emptyList ? empty : held;
        const auto at = c.anyMay ? FairShares::firstToGiveWay(list, c.first, notWorking)
                                 : FairShares::firstToGiveWay(list, c.first, none);
        EXPECT_EQ(at == list.end() ? 0 : *at, c.expected)
            << (c.first == First::Newest ? "newest" : "oldest") << (c.emptyList ? ", empty" : "");
    }
}

}  // namespace
