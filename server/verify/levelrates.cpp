#include "levelrates.h"

#include <algorithm>
#include <limits>
#include <map>

#include "md5hash.h"
#include "measuredrates.h"
#include "quiblevel.h"
#include "timingfloor.h"

namespace {

// The table a level without measured rates falls back to when no level was
// measured at all: what the rule used before rates were measured by level,
// each length's highest level over every level and tutorial plus 0.03.
const double UNMEASURED_EXACT[] = {0.68, 0.22, 0.21, 0.15, 0.13, 0.12, 0.32, 0.19, 0.20, 0.20, 0.20, 0.20};
const double UNMEASURED_BY_ONE[] = {0.22, 0.77, 0.32, 0.25, 0.20, 0.21, 0.45, 0.32, 0.34, 0.33, 0.33, 0.32};

// No table weighs agreement below what an honest player at the timing floor
// shows with the run he is compared with (TimingFloor): measured rates come
// from players of a few models, and winning selects timing.
LevelRates::Rate atTheFloor(LevelRates::Rate r) {
    r.exact = std::max(r.exact, TimingFloor::exact());
    r.byOne = std::max(r.byOne, TimingFloor::byOne());
    return r;
}

std::vector<LevelRates> build() {
    const std::vector<int>& limits = LevelRates::bucketLimits();
    std::vector<LevelRates::Rate> highest;
    for (size_t b = 0; b < limits.size(); ++b) {
        LevelRates::Rate r{limits[b], 0, 0};
        for (size_t l = 0; l < MEASURED_LEVEL_RATES_COUNT; ++l) {
            r.exact = std::max(r.exact, MEASURED_LEVEL_RATES[l].exact[b]);
            r.byOne = std::max(r.byOne, MEASURED_LEVEL_RATES[l].byOne[b]);
        }
        if (MEASURED_LEVEL_RATES_COUNT == 0) r = {limits[b], UNMEASURED_EXACT[b], UNMEASURED_BY_ONE[b]};
        highest.push_back(atTheFloor(r));
    }
    std::vector<LevelRates> all;
    all.emplace_back("", "", highest, 0);
    for (size_t l = 0; l < MEASURED_LEVEL_RATES_COUNT; ++l) {
        const MeasuredLevelRates& m = MEASURED_LEVEL_RATES[l];
        std::vector<LevelRates::Rate> rates;
        for (size_t b = 0; b < limits.size(); ++b)
            rates.push_back(atTheFloor({limits[b], m.exact[b], m.byOne[b]}));
        all.emplace_back(m.name, m.content, rates, all.size());
    }
    return all;
}

}  // namespace

const std::vector<int>& LevelRates::bucketLimits() {
    static const std::vector<int> limits = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, std::numeric_limits<int>::max()};
    static_assert(MeasuredLevelRates::BUCKETS == 12, "one measured rate a bucket");
    return limits;
}

size_t LevelRates::bucketOf(int ticks) {
    const std::vector<int>& limits = bucketLimits();
    return static_cast<size_t>(std::lower_bound(limits.begin(), limits.end() - 1, ticks) - limits.begin());
}

const std::vector<LevelRates>& LevelRates::all() {
    static const std::vector<LevelRates> tables = build();
    return tables;
}

const LevelRates& LevelRates::everyLevel() { return all().front(); }

std::string LevelRates::contentOf(const QuibLevel& level) {
    // The file as saved with a seed of its own: its digest is of the content.
    std::vector<char> bytes;
    MD5Hash digest;
    level.buildFile(0, bytes, digest);
    return digest.getString();
}

const LevelRates& LevelRates::ofLevel(const QuibLevel& level) {
    static const std::map<std::string, const LevelRates*> byContent = [] {
        std::map<std::string, const LevelRates*> m;
        for (const LevelRates& r : all())
            if (!r.content_.empty()) m[r.content_] = &r;
        return m;
    }();
    const auto it = byContent.find(contentOf(level));
    return it == byContent.end() ? everyLevel() : *it->second;
}

const LevelRates& LevelRates::named(const std::string& name) {
    for (const LevelRates& r : all())
        if (!name.empty() && r.name() == name) return r;
    return everyLevel();
}
