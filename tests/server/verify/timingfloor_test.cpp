#include "timingfloor.h"

#include <gtest/gtest.h>

#include "levelrates.h"

// The chances worked out by hand (sums of rounded Gaussians): a player of a
// tick's spread against a held run at the plan's very ticks agrees exactly
// on 27.09 % of intervals and by one tick on 43.03 %; two players of a
// tick's spread each, 19.16 % and 34.15 %; wider spreads agree less.
TEST(TimingFloorTest, AgreementOfRoundedGaussianTimings) {
    struct Case {
        double uploader, held;
        int apart;
        double chance;
    } cases[] = {{1, 0, 0, 0.2709},   {1, 0, 1, 0.4303},     {1, 1, 0, 0.1916}, {1, 1, 1, 0.3415},
                 {1.5, 0, 0, 0.1847}, {0.5, 0.5, 0, 0.3598}, {0, 0, 0, 1.0},    {0, 0, 1, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(TimingFloor::agreeing(c.uploader, c.held, c.apart), c.chance, 5e-5)
            << c.uploader << " against " << c.held << ", " << c.apart << " apart";
    EXPECT_NEAR(TimingFloor::exact(), 0.2709, 5e-5);
    EXPECT_NEAR(TimingFloor::byOne(), 0.4303, 5e-5);
    // The held run at the plan's ticks is the one such a player agrees
    // with most: the floor holds whoever uploaded before him.
    for (double held : {0.3, 0.7, 1.0, 2.0}) {
        EXPECT_LT(TimingFloor::agreeing(1, held, 0), TimingFloor::exact());
        EXPECT_LT(TimingFloor::agreeing(1, held, 1), TimingFloor::byOne());
        EXPECT_LT(TimingFloor::agreeing(1.2, held, 0), TimingFloor::exact());
    }
}

TEST(TimingFloorTest, NoTableWeighsAgreementBelowTheFloor) {
    for (const LevelRates& table : LevelRates::all())
        for (const LevelRates::Rate& r : table.rates()) {
            EXPECT_GE(r.exact, TimingFloor::exact()) << table.name() << " up to " << r.maxTicks;
            EXPECT_GE(r.byOne, TimingFloor::byOne()) << table.name() << " up to " << r.maxTicks;
        }
}
