// The health gauge drawn through the real device: the frame, bar 1 for health
// up to 1 and bar 2 over it for Mega Health, each translucent.
#include "playerrenderable_glfixture.h"

using shipdraw::near;
using shipdraw::Rgb;
using shipdraw::ShipGLTest;

namespace {

// Flat test textures: frame red, bar 1 green, bar 2 blue; bars at opacity 0.8.
const Rgb kFrameOnly{255, 0, 0};
const Rgb kBar1{51, 204, 0};
const Rgb kBar2{10, 41, 204};
const Rgb kBar2OverFrame{51, 0, 204};
const Rgb kBlack{0, 0, 0};

}  // namespace

TEST_F(ShipGLTest, GaugeShowsHealthUpToOneInBarOneAndTheRestInBarTwo) {
    struct Case {
        float health;
        // Colours at heights 740 (above both bars), 700, 580 and 524 (below bar 1).
        Rgb at740, at700, at580, at524;
    } cases[] = {
        {0.0f, kFrameOnly, kFrameOnly, kFrameOnly, kFrameOnly},
        {0.5f, kFrameOnly, kFrameOnly, kBar1, kFrameOnly},  // bar 1 up to 624
        {1.0f, kFrameOnly, kBar1, kBar1, kFrameOnly},       // bar 1 full: 528 to 720
        {1.5f, kFrameOnly, kBar1, kBar2, kBar2OverFrame},   // bar 2 up to 624
        {2.0f, kFrameOnly, kBar2, kBar2, kBar2OverFrame},   // bar 2 full: 521.5 to 726.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        ship->health = c.health;
        ship->resetRendering();  // a new attempt shows the health at once
        overlay();
        ship->drawHUD(0, 0);
        EXPECT_TRUE(near(screenPixel(47, 740), c.at740));
        EXPECT_TRUE(near(screenPixel(47, 700), c.at700));
        EXPECT_TRUE(near(screenPixel(47, 580), c.at580));
        EXPECT_TRUE(near(screenPixel(47, 524), c.at524)) << "between bar 2's and bar 1's lower ends";
        EXPECT_TRUE(near(screenPixel(47, 490), kBlack)) << "below the frame";
        EXPECT_TRUE(near(screenPixel(90, 600), kBlack)) << "right of the frame";
    }
}

TEST_F(ShipGLTest, GaugeEasesTowardsANewHealth) {
    ship->health = 1;
    ship->resetRendering();
    ship->health = 0.4f;
    overlay();
    ship->drawHUD(0.1f, 0);  // 0.3 of the way down: bar 1 still reaches 0.7
    EXPECT_TRUE(near(screenPixel(47, 528 + 192 * 0.65f), kBar1));
    EXPECT_TRUE(near(screenPixel(47, 528 + 192 * 0.75f), kFrameOnly));
}
