// Power-up timers on their own, and what each power-up does to the ship.
#include <cmath>

#include "ship_fixture.h"

using namespace shiptest;
using V2 = Qor::Vector2<float>;

// Checks power-up timers at two levels. The first tests drive PowerupMan directly, setting
// timeLeft by hand and stepping update, so expiry, the removal delay and the merging of pick-ups
// show without a ship. The fixture tests further down run a whole ship: pickUp builds a level with
// the objects on the start point, and tick steps it by kTick with the given keys held. Sounds
// reach a recorder through a global sink, and its events are cleared before a round that counts
// them.
TEST(Powerup, BlinkValueOverTheLastSeconds) {
    // The expected values do not fall steadily: 0.503 at 3 s is followed by 0.917 at 2 s, so a
    // plain fade would fail. A tolerance of 0 asks for exactly 1 well before the end and exactly 0
    // once time is up.
    const struct {
        float timeLeft, alpha, tolerance;
    } cases[] = {
        {10.0f, 1.0f, 0},    {5.0f, 1.0f, 1e-6f},  {4.0f, 1.0f, 1e-6f},    {3.0f, 0.503f, 1e-3f},
        {2.0f, 0.917f, 1e-3f}, {1.0f, 0.314f, 1e-3f}, {0.1f, 0.030f, 1e-3f}, {0.0f, 0.0f, 0},
        {-0.1f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        Powerup p;
        p.timeLeft = c.timeLeft;
        EXPECT_NEAR(p.getAlpha(), c.alpha, c.tolerance) << "time left " << c.timeLeft;
    }
}

TEST(PowerupMan, RepeatedPickUpExtendsWithoutRestartingTheAge) {
    PowerupMan man;
    man.addPowerup(PowerupMan::THRUSTER);
    // 420 ticks are 7 s, leaving 3 of the 10. The second pick-up adds 10 to make 13, while the age
    // stays at 7.
    for (int i = 0; i < 7 * 60; ++i) man.update(kTick, true);
    man.addPowerup(PowerupMan::THRUSTER);
    ASSERT_EQ(man.powerups.size(), 1u);
    EXPECT_NEAR(man.powerups.front().timeLeft, 13.0f, 1e-3);
    EXPECT_NEAR(man.powerups.front().age, 7.0f, 1e-3);
    EXPECT_TRUE(man.hasPowerup(PowerupMan::THRUSTER));
    EXPECT_FALSE(man.hasPowerup(PowerupMan::SHIELD));
    EXPECT_EQ(man.getAlpha(PowerupMan::SHIELD), 0.0f);
}

TEST(PowerupMan, ExpiredRecordLingersThenLeavesWithItsSound) {
    SoundRecorder sounds;
    setObjectSoundSink(&sounds);
    for (bool playSounds : {true, false}) {
        sounds.events.clear();
        PowerupMan man;
        man.addPowerup(PowerupMan::MAGNIFYING_GLASS);
        man.addPowerup(PowerupMan::SHIELD);
        // The glass was added first, so it is the front record. Steps of 0.1 take it from 0.05 to
        // -0.05, -0.15 and -0.25, and only the last is past the removal delay.
        man.powerups.front().timeLeft = 0.05f;
        man.update(0.1f, playSounds);  // expired, still listed
        EXPECT_FALSE(man.hasPowerup(PowerupMan::MAGNIFYING_GLASS));
        EXPECT_EQ(man.powerups.size(), 2u);
        man.update(0.1f, playSounds);
        EXPECT_EQ(man.powerups.size(), 2u);  // -0.15: within the removal delay
        man.update(0.1f, playSounds);
        ASSERT_EQ(man.powerups.size(), 1u);
        EXPECT_EQ(man.powerups.front().type, PowerupMan::SHIELD);
        // Every record advanced exactly once per update, the removed one's successor included.
        EXPECT_NEAR(man.powerups.front().timeLeft, 9.7f, 1e-5);
        EXPECT_EQ(sounds.plays(993), playSounds ? 1 : 0);
    }
    setObjectSoundSink(nullptr);
}

TEST(PowerupMan, NewPickUpDuringTheRemovalDelayAddsASecondRecord) {
    PowerupMan man;
    man.addPowerup(PowerupMan::SHIELD);
    // An expired record must not be extended, which would give one record at 9.9 s. The new one
    // starts at a full 10 s behind it, and the queries have to look past the dead front record to
    // find it.
    man.powerups.front().timeLeft = -0.1f;
    man.addPowerup(PowerupMan::SHIELD);
    ASSERT_EQ(man.powerups.size(), 2u);
    EXPECT_TRUE(man.hasPowerup(PowerupMan::SHIELD));
    EXPECT_EQ(man.getAlpha(PowerupMan::SHIELD), 1.0f);
    // The old record goes to -0.25 and is removed, and the new one drops to 9.85.
    man.update(0.15f, false);
    ASSERT_EQ(man.powerups.size(), 1u);
    EXPECT_NEAR(man.powerups.front().timeLeft, 9.85f, 1e-5);
}

// Each power-up picked up from the level lasts 10 s; a second one extends it.
class ShipPowerupTest : public ShipTest {
protected:
    QuibLevel level;
    // Puts count objects on the start point, so the first tick collects them all. Gravity is
    // turned off after start so that the ship stays put, and sounds made during set-up are
    // dropped.
    void pickUp(const char* type, int count = 1) {
        std::string text = "object \"Start\" 0 0\n";
        for (int i = 0; i < count; ++i) text += object(type, 0, 0);
        level = levelFromText(text);
        start(level);
        ship.gravity = V2(0, 0);
        sounds.events.clear();
    }
};

TEST_F(ShipPowerupTest, EachLastsTenSecondsAndASecondPickUpExtends) {
    const struct {
        const char* name;
        int type;
    } kinds[] = {{"Thruster", 9}, {"Extender Beam", 10}, {"Shield", 11}, {"Magnifying Glass", 12}};
    for (const auto& k : kinds) {
        for (int count : {1, 2}) {
            pickUp(k.name, count);
            tick(level);
            EXPECT_EQ(level.objects.size(), 1u) << k.name;
            ASSERT_EQ(ship.powerupMan.powerups.size(), 1u) << k.name;
            // For one pick-up this stops 594 ticks in, at 9.9 s. The next 10 ticks pass the end of
            // the timer, and 20 more pass the removal delay. The margins of a few ticks keep
            // rounding in the summed steps from mattering.
            tick(level, NONE, 600 * count - 6);
            EXPECT_TRUE(ship.powerupMan.hasPowerup(k.type)) << k.name << " x" << count;
            tick(level, NONE, 10);
            EXPECT_FALSE(ship.powerupMan.hasPowerup(k.type)) << k.name << " x" << count;
            tick(level, NONE, 20);
            EXPECT_TRUE(ship.powerupMan.powerups.empty()) << k.name;
            EXPECT_EQ(sounds.plays(k.type), 1) << "one sound for a tick's pick-ups: " << k.name;
        }
    }
}

TEST_F(ShipPowerupTest, ThrusterPushesAlongTheHeading) {
    pickUp("Thruster");
    tick(level, UP);  // objects are taken after the thrust step
    EXPECT_FALSE(ship.thrusting);
    tick(level, UP);
    EXPECT_TRUE(ship.thrusting);
    // Together with the tick before, this makes 60 thrusting ticks, which is one second.
    tick(level, UP, 59);
    // 2 units/s^2 straight up for one second.
    EXPECT_NEAR(vel().y, 2.0f, 1e-3);
    EXPECT_NEAR(vel().x, 0, 1e-5);
    EXPECT_EQ(sounds.plays(999), 1);  // the loop starts once
    tick(level, NONE);
    EXPECT_FALSE(ship.thrusting);
}

TEST_F(ShipPowerupTest, WithoutThrusterUpDoesNothing) {
    level = levelFromText("object \"Start\" 0 0\n");
    start(level);
    ship.gravity = V2(0, 0);
    tick(level, UP, 60);
    EXPECT_EQ(vel(), V2(0, 0));
    EXPECT_FALSE(ship.thrusting);
}

TEST_F(ShipPowerupTest, TurningWhileFree) {
    level = levelFromText("object \"Start\" 0 0\n");
    start(level);
    ship.gravity = V2(0, 0);
    // Half a second at 3 rad/s turns the ship 1.5 rad from straight up. The full second to the
    // right then takes off 3 rad, ending 1.5 on the other side.
    tick(level, LEFT, 30);
    EXPECT_NEAR(ship.ship.getRot(), 3.14159265f / 2 + 1.5f, 1e-4);
    EXPECT_EQ(ship.turnRate, 3);
    tick(level, RIGHT, 60);
    EXPECT_NEAR(ship.ship.getRot(), 3.14159265f / 2 - 1.5f, 1e-4);
    tick(level, LEFT | RIGHT);
    EXPECT_EQ(ship.turnRate, 0);
}

TEST_F(ShipPowerupTest, MagnifyingGlassZoomsOutAndBackIn) {
    pickUp("Magnifying Glass");
    tick(level);
    EXPECT_EQ(sounds.plays(12), 1);
    EXPECT_EQ(ship.zoom, 0);  // the zoom step ran before the pick-up
    tick(level);
    EXPECT_NEAR(ship.zoom, 0.7f * kTick, 1e-6);
    // At a steady 0.7 a second the zoom would only reach about 1.4 by now, so it has to speed up
    // on the way. The exact comparison below also needs it to stop at 6.5 without overshoot.
    tick(level, NONE, 120);
    EXPECT_EQ(ship.zoom, 6.5f);
    // About 12 s have now gone by, enough for the 10 s timer, the removal delay and the way back
    // to 0.
    tick(level, NONE, 600);
    EXPECT_EQ(ship.zoom, 0);
    EXPECT_EQ(sounds.plays(993), 1);  // "zoomin" once the record leaves
}
