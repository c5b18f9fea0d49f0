// The places for password hashes: how many run, how many wait, how long.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "hashgate.h"

namespace {

TEST(HashGate, PlacesPastTheRunningOnesAndTheWaitingRoomAreRefusedAtOnce) {
    HashGate gate(2, 0, 60000);
    HashGate::Pass a(gate), b(gate);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    HashGate::Pass c(gate);  // no waiting room: would block for a minute otherwise
    EXPECT_FALSE(c);
}

TEST(HashGate, AWaiterTakesThePlaceThatIsLeft) {
    HashGate gate(1, 1, 60000);
    auto first = std::make_unique<HashGate::Pass>(gate);
    ASSERT_TRUE(*first);
    std::atomic<int> got{-1};
    std::thread waiter([&] {
        HashGate::Pass p(gate);
        got = p ? 1 : 0;
    });
    first.reset();
    waiter.join();
    EXPECT_EQ(got, 1);
    HashGate::Pass again(gate);  // the waiter left its place too
    EXPECT_TRUE(again);
}

TEST(HashGate, AWaiterGivesUpAfterItsWait) {
    HashGate gate(1, 4, 50);
    HashGate::Pass held(gate);
    ASSERT_TRUE(held);
    HashGate::Pass late(gate);
    EXPECT_FALSE(late);
    HashGate::Pass none(gate);  // a refused pass left no place taken or waiting
    EXPECT_FALSE(none);
}

}  // namespace
