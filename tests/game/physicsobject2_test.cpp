/*
 * Checks that 3.5, just past half a turn, reads back as about -2.783.
 */
#include <gtest/gtest.h>

#include "player.h"

TEST(PhysicsObject2, RotationWrapsIntoHalfOpenRange) {
    Player p;
    p.ship.setRot(3.5f);
    EXPECT_NEAR(p.ship.getRot(), 3.5f - 2 * 3.14159265f, 1e-6);
}
