// The levels as the server holds them, from the data package the build
// makes: each shipped level is weighed by its own independent players'
// measured rates, not the highest of any level's (which a level changed since
// they were measured falls back to, its copies then going unrefused unnoticed).
#include <gtest/gtest.h>

#include <string>

#include "levelcatalog.h"
#include "levelrates.h"

TEST(PackagedRatesTest, EveryLevelOfThePackageHasItsOwnMeasuredRates) {
    LevelCatalog catalog;
    ASSERT_EQ(catalog.load(VW_DATA_DAT, ""), LevelCatalog::LOADED) << catalog.problem();
    size_t levels = 0;
    for (int tier = 0; tier < LevelCatalog::TIER_COUNT; ++tier)
        for (const MD5Hash& h : catalog.levelsOfTier(tier)) {
            ++levels;
            const std::string name = catalog.levelName(h);
            // As the verifier asks it, from the catalog.
            const LevelRates& rates = catalog.copyRates(h);
            EXPECT_EQ(&rates, &LevelRates::ofLevel(*catalog.level(h)));
            EXPECT_FALSE(rates.name().empty()) << name << " has no measured rates";
            EXPECT_NE(name.find(rates.name()), std::string::npos) << name << " has " << rates.name() << "'s rates";
        }
    EXPECT_GE(levels, 50u);
}
