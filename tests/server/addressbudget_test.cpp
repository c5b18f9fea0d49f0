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

// When all is taken, the one to give way is whoever holds the most, and only
// when it holds more than the newcomer would.
TEST(AddressBudget, TheLargerHolderIsTheOneHoldingMostAndMoreThanTheNewcomer) {
    AddressBudget b(10, 10);
    EXPECT_EQ(b.largerHolder("x", 1), "") << "nobody holds anything";
    b.take("a", 6);
    b.take("b", 3);
    b.take("c", 1);
    struct Case {
        const char* newcomer;
        size_t n;
        const char* larger;
    } cases[] = {
        {"d", 1, "a"},
        {"d", 5, "a"},
        {"d", 6, ""},   // would tie with the largest
        {"b", 2, "a"},  // 5 after, still less than 6
        {"b", 3, ""},   // 6 after: a tie
        {"a", 1, ""},   // the largest itself
        {"d", std::numeric_limits<size_t>::max(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(b.largerHolder(c.newcomer, c.n), c.larger) << c.newcomer << " " << c.n;
    // All who hold more than the newcomer would, the largest first.
    EXPECT_EQ(b.largerHolders("d", 1), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b.largerHolders("c", 1), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b.largerHolders("b", 1), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(b.largerHolders("d", 6).empty());
    // The order follows what is given back.
    b.give("a", 5);
    EXPECT_EQ(b.largerHolder("d", 1), "b");
    b.give("b", 3);
    b.give("c", 1);
    b.give("a", 1);
    EXPECT_EQ(b.largerHolder("d", 1), "");
    EXPECT_EQ(b.held(), 0u);
}

}  // namespace
