// Which holding of an address past its share gives way (the share itself:
// addressbudget_test.cpp, through the front's totals).
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "fairshares.h"

namespace {

using First = FairShares::First;

// Holdings listed oldest first; the one being worked on (4) may not give way.
TEST(FairShares, TheNewestOrTheOldestHoldingThatMayGivesWay) {
    const std::set<int> held = {1, 2, 3, 4};
    const auto notWorking = [](int id) { return id != 4; };
    const auto none = [](int) { return false; };
    const struct {
        First first;
        bool anyMay;
        int expected;  // 0: none
    } cases[] = {
        {First::Newest, true, 3},
        {First::Oldest, true, 1},
        {First::Newest, false, 0},
        {First::Oldest, false, 0},
    };
    for (const auto& c : cases) {
        const auto at = c.anyMay ? FairShares::firstToGiveWay(held, c.first, notWorking)
                                 : FairShares::firstToGiveWay(held, c.first, none);
        EXPECT_EQ(at == held.end() ? 0 : *at, c.expected) << (c.first == First::Newest ? "newest" : "oldest");
    }
    // What it returns can be taken out of the list.
    std::deque<int> jobs = {7, 8, 9};
    jobs.erase(FairShares::firstToGiveWay(jobs, First::Newest, [](int) { return true; }));
    EXPECT_EQ(jobs, (std::deque<int>{7, 8}));
    std::deque<int> empty;
    EXPECT_EQ(FairShares::firstToGiveWay(empty, First::Newest, [](int) { return true; }), empty.end());
}

}  // namespace
