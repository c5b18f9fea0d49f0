// Amounts held per address and in all.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "addressbudget.h"

namespace {

TEST(AddressBudget, BoundsPerAddressAndInAllWithAShareKept) {
    AddressBudget b(100, 60);
    EXPECT_TRUE(b.take("a", 60));
    EXPECT_FALSE(b.take("a", 1)) << "past its own bound";
    EXPECT_TRUE(b.take("b", 30));
    EXPECT_FALSE(b.take("c", 5, 10)) << "would leave less than the share kept";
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

}  // namespace
