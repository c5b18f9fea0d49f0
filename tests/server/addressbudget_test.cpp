// Amounts held per address and in all.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "addressbudget.h"

namespace {

TEST(AddressBudget, BoundsPerAddressAndInAllWithAShareKept) {
    AddressBudget b(100, 60);
    EXPECT_TRUE(b.take("a", 60));
    EXPECT_FALSE(b.take("a", 1)) << "past its own bound";
    EXPECT_EQ(b.room("a", 1), AddressBudget::Room::AddressFull);
    EXPECT_TRUE(b.take("b", 30));
    EXPECT_FALSE(b.take("c", 5, 10)) << "would leave less than the share kept";
    EXPECT_EQ(b.room("c", 5, 10), AddressBudget::Room::TotalFull);
    EXPECT_TRUE(b.take("c", 5));
    EXPECT_FALSE(b.take("c", 6)) << "past the total";
    EXPECT_FALSE(b.take("d", std::numeric_limits<size_t>::max(), 0, true)) << "a sum that would wrap";
    EXPECT_EQ(b.held(), 95u);
    b.give("a", 60);
    EXPECT_EQ(b.heldBy("a"), 0u);
    EXPECT_TRUE(b.take("c", 55, 0, true)) << "no bound per address when asked";
    b.give("nobody", 10);
    b.give("b", 1000);  // never more than was held
    EXPECT_EQ(b.held(), 60u);
}

// When all is taken, who gives way is decided by share: what may be taken
// over the addresses wanting room (those holding some, and the newcomer).
// Those holding more than that are offered, the largest first; none when the
// newcomer would itself hold more than its share.
TEST(AddressBudget, AddressesPastTheirShareAreOfferedTheLargestFirst) {
    AddressBudget b(12, 12);
    b.take("a", 6);
    b.take("b", 4);
    b.take("c", 2);
    struct Case {
        const char* newcomer;
        size_t n;
        size_t keep;
        size_t share;
        std::vector<std::string> offered;
    } cases[] = {
        {"d", 1, 0, 3, {"a", "b"}},  // four want room: 3 each
        {"d", 3, 0, 3, {"a", "b"}},  // up to its share
        {"d", 4, 0, 3, {}},          // past it
        {"c", 1, 0, 4, {"a"}},       // three want room: 4 each, b holds no more
        {"c", 3, 0, 4, {}},
        {"a", 1, 0, 4, {}},          // the largest itself
        {"d", 1, 4, 2, {"a", "b"}},  // 8 may be taken by its kind: 2 each
        {"c", 1, 4, 2, {}},          // c holds its share of those already
        {"d", std::numeric_limits<size_t>::max(), 0, 3, {}},
        {"d", 1, 100, 0, {}},  // nothing may be taken
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.share(c.newcomer, c.keep), c.share) << c.newcomer << " " << c.n << " " << c.keep;
        std::vector<std::string> offered;
        b.overShare(c.newcomer, c.n, c.keep, [&](const std::string& a) {
            offered.push_back(a);
            return false;
        });
        EXPECT_EQ(offered, c.offered) << c.newcomer << " " << c.n << " " << c.keep;
    }
    // The offers end with the one taken.
    std::vector<std::string> offered;
    EXPECT_TRUE(b.overShare("d", 1, 0, [&](const std::string& a) {
        offered.push_back(a);
        return true;
    }));
    EXPECT_EQ(offered, std::vector<std::string>{"a"});
    // The order follows what is given back.
    b.give("a", 5);
    EXPECT_EQ(b.share("d"), 3u);
    offered.clear();
    b.overShare("d", 1, 0, [&](const std::string& a) {
        offered.push_back(a);
        return false;
    });
    EXPECT_EQ(offered, std::vector<std::string>{"b"});
}

}  // namespace
