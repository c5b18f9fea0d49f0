// The ship's heads-up display without a window: the gauge bars' geometry, the
// easing of the shown health, the crawl of the bar texture and the coin counter.
#include "shiphud.h"

#include <algorithm>

#include "playerrenderable_fixture.h"

using shipdraw::DrawableShipTest;
using shipdraw::kFrame;
using V2 = Qor::Vector2<float>;

namespace {

const V2 kMin(shiphud::FRAME_LEFT, shiphud::FRAME_BOTTOM);
const V2 kMax(shiphud::FRAME_RIGHT, shiphud::FRAME_TOP);

}  // namespace

TEST(ShipHudBars, FillFromTheirLowRowInProportionToHealth) {
    struct Case {
        const char* what;
        float fraction, low, high, offset;
        bool drawn;
        float bottom, top, uvLow, uvHigh;
    } cases[] = {
        {"health 1.5, bar 1 full", 1.0f, shiphud::BAR1_LOW, shiphud::BAR1_HIGH, 0, true, 528, 720, 0.125f,
         0.875f},
        {"health 1.5, bar 2 half", 0.5f, shiphud::BAR2_LOW, shiphud::BAR2_HIGH, 0, true, 521.5f, 624,
         0.099609375f, 0.5f},
        {"bar 1 scrolled", 0.5f, shiphud::BAR1_LOW, shiphud::BAR1_HIGH, -0.25f, true, 528, 624, -0.125f,
         0.25f},
        {"empty", 0.0f, shiphud::BAR1_LOW, shiphud::BAR1_HIGH, 0, false, 0, 0, 0, 0},
        {"below empty", -0.3f, shiphud::BAR2_LOW, shiphud::BAR2_HIGH, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shiphud::BarQuad q;
        ASSERT_EQ(shiphud::barQuad(kMin, kMax, c.fraction, c.low, c.high, c.offset, q), c.drawn);
        if (!c.drawn) continue;
        EXPECT_EQ(q.min.x, 15.0f);
        EXPECT_EQ(q.max.x, 79.0f);
        EXPECT_NEAR(q.min.y, c.bottom, 1e-3);
        EXPECT_NEAR(q.max.y, c.top, 1e-3);
        EXPECT_EQ(q.uvMin.x, 0.0f);
        EXPECT_EQ(q.uvMax.x, 1.0f);
        EXPECT_NEAR(q.uvMin.y, c.uvLow, 1e-6);
        EXPECT_NEAR(q.uvMax.y, c.uvHigh, 1e-6);
    }
}

TEST_F(DrawableShipTest, GaugeFollowsHealthAtThreeUnitsASecond) {
    struct Case {
        float from, to;
        int framesToArrive;  // at 60 frames a second
    } cases[] = {
        {1.0f, 0.4f, 12},  // 0.2 s
        {1.0f, 2.0f, 20},  // Mega Health: a third of a second
    };
    for (const Case& c : cases) {
        ship->health = c.from;
        ship->resetRendering();
        ship->health = c.to;
        for (int i = 0; i < c.framesToArrive - 1; ++i) ship->updateHealthDisplay(kFrame, kFrame);
        EXPECT_NE(ship->displayedHealth, c.to) << "not there a frame early";
        ship->updateHealthDisplay(kFrame, kFrame);
        ship->updateHealthDisplay(kFrame, kFrame);
        EXPECT_EQ(ship->displayedHealth, c.to) << "stops exactly on the health";
    }
    // A paused game (dt 0) holds the gauge still but the texture still crawls.
    ship->health = 0.5f;
    const float phase = ship->healthPhase;
    ship->updateHealthDisplay(0, 0.5f);
    EXPECT_EQ(ship->displayedHealth, 2.0f);
    EXPECT_NEAR(ship->healthPhase, phase + 0.03f, 1e-6);
}

TEST_F(DrawableShipTest, BarTextureCrawlsOneHeightInAboutSeventeenSecondsAndWraps) {
    float previous = ship->healthPhase;
    int wraps = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        ship->updateHealthDisplay(kFrame, kFrame);
        EXPECT_GE(ship->healthPhase, 0.0f);
        EXPECT_LE(ship->healthPhase, 1.0f);
        if (ship->healthPhase < previous) {
            ++wraps;
            // 16.7 s in, within a frame.
            EXPECT_NEAR(i * kFrame, 1 / 0.06f, 2 * kFrame);
            EXPECT_NEAR(ship->healthPhase, previous + kFrame * 0.06f - 1, 1e-5) << "no jump at the wrap";
        }
        previous = ship->healthPhase;
    }
    EXPECT_EQ(wraps, 1);
}

TEST_F(DrawableShipTest, CoinCounterShowsWhileCoinsRemainThenShrinksAway) {
    std::string text = shiptest::object("Start", 0, 0);
    for (int i = 0; i < 12; ++i) text += shiptest::object("Coin", 1.0f + i, 5);
    QuibLevel level = shiptest::levelFromText(text);

    // No level: no coins, nothing shown.
    EXPECT_EQ(ship->updateCoinCounter(kFrame), 0);
    EXPECT_EQ(ship->coinScale, 0.0f);

    ship->level = &level;
    EXPECT_EQ(ship->updateCoinCounter(kFrame), 12);
    EXPECT_EQ(ship->coinScale, 1.0f);

    // The last coin taken: the count is gone at once, the coin shrinks over 0.5 s.
    level.objects.erase(std::remove_if(level.objects.begin(), level.objects.end(),
                                       [](const QuibObject& o) { return o.type == 2; }),
                        level.objects.end());
    EXPECT_EQ(ship->updateCoinCounter(0.25f), 0);
    EXPECT_NEAR(ship->coinScale, 0.5f, 1e-6);
    ship->updateCoinCounter(0.3f);
    EXPECT_EQ(ship->coinScale, 0.0f);

    // A new attempt on a level without coins never shows the counter.
    ship->resetRendering();
    for (int i = 0; i < 10; ++i) ship->updateCoinCounter(kFrame);
    EXPECT_EQ(ship->coinScale, 0.0f);
}
