// A player who follows a shipped run's route by watching his ship: without
// a spread he presses at the route's very ticks and wins; with a reaction of
// his own he presses where his ship is, not at the route's ticks, and still
// wins some tries.
#include "closedloopplayer.h"

#include <gtest/gtest.h>

#include "level_sources.h"
#include "player.h"

using namespace levelsrc;

namespace {

struct Route {
    const QuibLevel* level = nullptr;
    std::vector<uint8_t> keys;
};

Route shipped(const std::string& tier, const std::string& name) {
    Route r;
    r.level = findLevel(tier, name);
    if (r.level) r.keys = levelrun::runKeys(winningRuns().at(tier + "/" + name));
    return r;
}

// The ticks the keys change on.
std::vector<int> changeTicks(const std::vector<uint8_t>& keys) {
    std::vector<int> out;
    for (size_t t = 0; t < keys.size(); ++t)
        if (keys[t] != (t ? keys[t - 1] : 0)) out.push_back(static_cast<int>(t));
    return out;
}

}  // namespace

TEST(ClosedLoopPlayer, WithoutASpreadPressesAtTheRoutesTicksAndWins) {
    const Route route = shipped("Noob", "Long Hall");
    ASSERT_NE(route.level, nullptr);
    const levelrun::ClosedLoopPlayer player(*route.level, route.keys);
    EXPECT_EQ(player.placeCued(5), 7) << "of its 15 changes, those pressed on where the ship is";
    levelrun::ClosedLoopReaction exact;
    exact.mean = 5;
    exact.sd = 0.01;
    std::vector<uint8_t> keys;
    const levelrun::RunResult r = player.play(exact, 1, &keys);
    EXPECT_EQ(r.playState, Player::WON);
    const std::vector<int> routeTicks = changeTicks(route.keys), ticks = changeTicks(keys);
    ASSERT_GE(ticks.size(), routeTicks.size());
    for (size_t i = 0; i < routeTicks.size(); ++i) EXPECT_EQ(ticks[i], routeTicks[i]) << "change " << i;
}

TEST(ClosedLoopPlayer, WithAReactionOfHisOwnWinsSomeTriesOffTheRoutesTicks) {
    const Route route = shipped("Noob", "Long Hall");
    ASSERT_NE(route.level, nullptr);
    const levelrun::ClosedLoopPlayer player(*route.level, route.keys);
    const std::vector<int> routeTicks = changeTicks(route.keys);
    int wins = 0;
    for (unsigned seed = 0; seed < 40; ++seed) {
        levelrun::ClosedLoopReaction reaction;
        reaction.mean = 4 + seed % 4;
        reaction.sd = 1.5;
        reaction.gamma = seed % 2;
        std::vector<uint8_t> keys;
        const levelrun::RunResult r = player.play(reaction, seed, &keys);
        if (r.playState != Player::WON) continue;
        ++wins;
        const std::vector<int> ticks = changeTicks(keys);
        int same = 0;
        for (size_t i = 0; i < routeTicks.size() && i < ticks.size(); ++i) same += ticks[i] == routeTicks[i];
        EXPECT_LT(same, static_cast<int>(routeTicks.size()) / 2) << "seed " << seed;
    }
    // A tick and a half's spread loses some tries of a route of 15 changes.
    EXPECT_GE(wins, 10);
    EXPECT_LT(wins, 40);
}

TEST(ClosedLoopPlayer, AfterAnOpeningPlaysItsKeysAsGivenThenFollowsTheRouteFromTheStateTheyLeft) {
    const Route route = shipped("Noob", "Long Hall");
    ASSERT_NE(route.level, nullptr);
    const levelrun::ClosedLoopPlayer player(*route.level, route.keys);
    const std::vector<int> routeTicks = changeTicks(route.keys);
    ASSERT_EQ(routeTicks.size(), 15u);
    // Another run's start: the route's first eight changes each two ticks late.
    const int cut = routeTicks[8];
    std::vector<uint8_t> opening(static_cast<size_t>(cut), 0);
    for (int t = 0; t < cut; ++t)
        opening[static_cast<size_t>(t)] = route.keys[static_cast<size_t>(std::max(t - 2, 0))];
    levelrun::ClosedLoopReaction exact;
    exact.mean = 5;
    exact.sd = 0.01;
    std::vector<uint8_t> keys;
    player.play(exact, 3, &keys, nullptr, &opening);
    ASSERT_GT(keys.size(), opening.size());
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), keys.begin()));
    const std::vector<int> ticks = changeTicks(keys);
    ASSERT_GE(ticks.size(), 9u);
    EXPECT_EQ(ticks[7], routeTicks[7] + 2);
    // From the cut on he presses the route's next change himself: on sight or
    // by count from the opening's last press, not at a tick the opening set.
    EXPECT_GE(ticks[8], cut);
}
