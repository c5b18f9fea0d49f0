#pragma once
// The rates measured on honest play of each shipped level, as
// bench/copyodds_bench.cpp --write-rates writes them (measuredrates.cpp).
#include <cstddef>

struct MeasuredLevelRates {
    static constexpr size_t BUCKETS = 12;  // LevelRates::bucketLimits()
    const char* name;
    const char* content;  // LevelRates::contentOf the level
    double exact[BUCKETS];
    double byOne[BUCKETS];
};
extern const MeasuredLevelRates MEASURED_LEVEL_RATES[];
extern const size_t MEASURED_LEVEL_RATES_COUNT;
