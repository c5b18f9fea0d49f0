#pragma once
// How often independent players' intervals agree, by the interval's length,
// for one level: the rates the copy rule weighs agreement against.
//
// Each shipped level has rates measured on honest play of that level (the
// level runner's attempts, and on a tutorial simulated players of its plan;
// bench/copyodds_bench.cpp writes measuredrates.cpp), known by its content
// (a level's identity changes each time it is saved, its content does not).
// A level without measured rates (an operator's own, or a shipped level
// changed since) gets the highest rates of any level, which refuses less.
// No rate is below the timing floor (TimingFloor): what a player whose
// presses vary by a tick around a delay of his own agrees with any run.
#include <cstddef>
#include <string>
#include <vector>

class QuibLevel;

class LevelRates {
public:
    // Independent players' rates of agreement of an interval of up to
    // `maxTicks` ticks (of the held run): exactly, and by exactly one tick.
    struct Rate {
        int maxTicks;
        double exact;
        double byOne;
    };
    // The lengths the rates are measured by: every table has one rate each.
    static const std::vector<int>& bucketLimits();
    // The index into bucketLimits() of an interval of `ticks`.
    static size_t bucketOf(int ticks);

    // The level's measured rates, or everyLevel() when it has none.
    static const LevelRates& ofLevel(const QuibLevel& level);
    // What its rates are known by: the digest of the level's content, the
    // same however often it is saved.
    static std::string contentOf(const QuibLevel& level);
    // By the level's name as the data package lists it (for measuring);
    // everyLevel() when unknown.
    static const LevelRates& named(const std::string& name);
    // Each length's highest rate of any level measured (of enough intervals).
    static const LevelRates& everyLevel();
    // Every table: everyLevel() first, then each measured level's.
    static const std::vector<LevelRates>& all();

    const std::vector<Rate>& rates() const { return rates_; }
    const Rate& rateOf(int ticks) const { return rates_[bucketOf(ticks)]; }
    // Its place in all().
    size_t index() const { return index_; }
    // The level's name; empty for everyLevel().
    const std::string& name() const { return name_; }

    LevelRates(std::string name, std::string content, std::vector<Rate> rates, size_t index)
        : name_(std::move(name)), content_(std::move(content)), rates_(std::move(rates)), index_(index) {}

private:
    std::string name_, content_;
    std::vector<Rate> rates_;
    size_t index_;
};
