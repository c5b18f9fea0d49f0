// The ship's tick: gravity, level contacts and impacts, objects, death walls, health.
#include <cmath>

#include "ship_fixture.h"

using namespace shiptest;
using V2 = Qor::Vector2<float>;

namespace {

// An empty sky with only a start: nothing to hit.
const char* kSky = "object \"Start\" 0 0\n";

}  // namespace

// The step changes the velocity first and then moves by the new velocity, so tick k falls k * g *
// dt * dt. The sum over n ticks is n(n + 1)/2 times that. With g = 1.2 and 60 ticks a second, 120
// ticks give 2.42 instead of the 2.4 of the exact parabola. A change in the order of the two steps
// shows up here, and would alter every recorded run.
TEST_F(ShipTest, FreeFallFollowsTheSemiImplicitStep) {
    QuibLevel level = levelFromText(kSky);
    start(level);
    const double g = GRAVITY_STRENGTH;
    const double dt = kTick;
    int n = 0;
    for (int target : {1, 2, 10, 60, 120}) {
        while (n < target) {
            tick(level);
            ++n;
        }
        const double expect = 0.0 - g * dt * dt * n * (n + 1) / 2.0;
        EXPECT_NEAR(pos().y, expect, 2e-6) << "after " << n << " ticks";
        EXPECT_EQ(pos().x, 0);
        EXPECT_NEAR(vel().y, -g * dt * n, 2e-6);
    }
    EXPECT_NEAR(ship.ship.getRot(), 3.14159265f / 2, 1e-6);
    EXPECT_EQ(ship.tickCount, 120);
    EXPECT_EQ(ship.playState, Player::PLAYING);
}

// Scrapes and sparks belong to a single update and are cleared even when no time passes. The
// clock, position and velocity must not move.
TEST_F(ShipTest, ZeroStepOnlyClearsTheEffects) {
    QuibLevel level = levelFromText(kSky);
    start(level);
    ship.scrapeIntensity = 1;
    ship.sparkCount = 2;
    ship.update(level, 0);
    EXPECT_EQ(ship.scrapeIntensity, 0);
    EXPECT_EQ(ship.sparkCount, 0);
    EXPECT_EQ(ship.tickCount, 0);
    EXPECT_EQ(pos(), V2(0, 0));
    EXPECT_EQ(vel(), V2(0, 0));
}

// Each cupcake freezes the clock for 179 ticks, and those taken in the same tick add up: two give
// 358. The clock stays at 1 throughout the pause and goes on with the very next tick.
TEST_F(ShipTest, CupcakesStopTheClock) {
    for (int cupcakes : {1, 2}) {
        std::string text = kSky;
        for (int i = 0; i < cupcakes; ++i) text += object("Cupcake", 0, 0);
        QuibLevel level = levelFromText(text);
        start(level);
        ship.gravity = V2(0, 0);
        tick(level);  // the pick-up tick itself still counts
        EXPECT_EQ(ship.tickCount, 1);
        EXPECT_EQ(ship.pauseTicks, 179 * cupcakes);
        EXPECT_EQ(level.countObjects(8), 0);
        tick(level, NONE, 179 * cupcakes);
        EXPECT_EQ(ship.tickCount, 1) << cupcakes;
        tick(level);
        EXPECT_EQ(ship.tickCount, 2) << cupcakes;
        EXPECT_EQ(sounds.plays(8), 1);
        // The events are dropped so that the next round counts its own sound only.
        sounds.events.clear();
    }
}

// Both near coins lie within reach at once. Removing the first from the list must not make the
// loop skip the second, and the shared sound plays once for the tick.
TEST_F(ShipTest, TwoCoinsInOneTickAreBothTakenWithOneSound) {
    QuibLevel level = levelFromText(std::string(kSky) + object("Coin", 0.1f, 0) + object("Coin", -0.1f, 0) +
                                    object("Coin", 3, 0));
    start(level);
    ship.gravity = V2(0, 0);
    tick(level);
    EXPECT_EQ(level.countObjects(2), 1);
    EXPECT_EQ(sounds.plays(2), 1);
    EXPECT_EQ(level.objects.back().x, 3);  // the far coin stays, in order
}

// Objects are handled in list order within a tick. A last coin listed before the exit is gone when
// the exit is checked, so the ship wins at once; listed after it, the coin still counts and the
// win comes one tick later.
TEST_F(ShipTest, ExitNeedsEveryCoin) {
    struct Case {
        const char* name;
        std::string objects;
        int playStateAfterOneTick;
        int playStateAfterTwoTicks;
    };
    const Case cases[] = {
        {"coin left elsewhere", object("Exit", 0, 0) + object("Coin", 5, 5), Player::PLAYING, Player::PLAYING},
        {"last coin before the exit", object("Coin", 0, 0) + object("Exit", 0, 0), Player::WON, Player::WON},
        {"last coin after the exit", object("Exit", 0, 0) + object("Coin", 0, 0), Player::PLAYING, Player::WON},
        {"no coins at all", object("Exit", 0, 0), Player::WON, Player::WON},
    };
    for (const Case& c : cases) {
        QuibLevel level = levelFromText(std::string(kSky) + c.objects);
        start(level);
        ship.gravity = V2(0, 0);
        tick(level);
        EXPECT_EQ(ship.playState, c.playStateAfterOneTick) << c.name;
        tick(level);
        EXPECT_EQ(ship.playState, c.playStateAfterTwoTicks) << c.name;
        EXPECT_EQ(level.countObjects(1), 1) << "the exit is never collected: " << c.name;
    }
}

TEST_F(ShipTest, SpikeBallsHurtByOverlapAndKillAtTheCentre) {
    // At distance 0.25 the overlap fraction is 1 - 2.5 + 2 = 0.5: health loses (0.75 + 0.25) dt.
    QuibLevel level = levelFromText(std::string(kSky) + object("Spike Ball", 0.25f, 0));
    start(level);
    ship.gravity = V2(0, 0);
    tick(level);
    EXPECT_EQ(ship.spikeHit, 1);
    // The hit costs one dt, and the slow recovery of 0.02 per second already runs in the same
    // tick, giving about 0.98367.
    EXPECT_NEAR(ship.health, 1 - kTick + 0.02f * kTick, 1e-6);
    EXPECT_EQ(level.countObjects(3), 1);
    EXPECT_EQ(ship.playState, Player::PLAYING);

    // At 0.15 the same fraction is 1 - 1.5 + 2 = 1.5, and the ship dies at once although its
    // health was full.
    QuibLevel close = levelFromText(std::string(kSky) + object("Spike Ball", 0.15f, 0));
    start(close);
    ship.gravity = V2(0, 0);
    tick(close);
    EXPECT_EQ(ship.playState, Player::DEAD);
}

// The distance of 0.1 is closer than the 0.15 that kills an unshielded ship, and it is held for 30
// ticks. The ball must not even register as a hit.
TEST_F(ShipTest, ShieldMakesSpikeBallsHarmless) {
    QuibLevel level = levelFromText(std::string(kSky) + object("Spike Ball", 0.1f, 0));
    start(level);
    ship.gravity = V2(0, 0);
    ship.powerupMan.addPowerup(PowerupMan::SHIELD);
    tick(level, NONE, 30);
    EXPECT_EQ(ship.health, 1);
    EXPECT_EQ(ship.spikeHit, 0);
    EXPECT_EQ(ship.playState, Player::PLAYING);
}

// Arrows are used up and set the gravity, holes kill and stay, and the start marker does nothing.
// The sky brings one object of its own, so one left means collected and two means kept.
TEST_F(ShipTest, TouchEffectsByType) {
    const struct {
        const char* type;
        V2 gravity;
        bool kills;
        bool collected;
    } cases[] = {
        {"Gravity Right", V2(1.2f, 0), false, true}, {"Gravity Up", V2(0, 1.2f), false, true},
        {"Gravity Left", V2(-1.2f, 0), false, true}, {"Gravity Down", V2(0, -1.2f), false, true},
        {"Gravity Off", V2(0, 0), false, true},      {"Black Hole", V2(0, 0), true, false},
        {"White Hole", V2(0, 0), true, false},       {"Start", V2(0, 0), false, false},
    };
    for (const auto& c : cases) {
        QuibLevel level = levelFromText(std::string(kSky) + object(c.type, 0.05f, 0));
        start(level);
        ship.gravity = V2(0, 0);
        tick(level);
        if (c.collected) EXPECT_EQ(ship.gravity, c.gravity) << c.type;
        EXPECT_EQ(ship.playState == Player::DEAD, c.kills) << c.type;
        EXPECT_EQ(level.objects.size(), c.collected ? 1u : 2u) << c.type;
    }
}

TEST_F(ShipTest, GravityArrowTurnsTheFall) {
    QuibLevel level = levelFromText(std::string(kSky) + object("Gravity Right", 0, 0));
    start(level);
    tick(level);
    tick(level, NONE, 59);
    // From the second tick on the pull is sideways.
    EXPECT_GT(pos().x, 0.5f * 1.2f * 0.9f * 0.9f);
    EXPECT_NEAR(vel().x, 1.2f * kTick * 59, 1e-4);
    // The arrow is taken after the first tick's pull has been applied, so one tick of downward
    // speed, 0.02, remains for good. Turning the gravity does not turn the speed already gained.
    EXPECT_NEAR(vel().y, -1.2f * kTick, 1e-6);
    EXPECT_EQ(sounds.plays(13), 1);
}

// Adds one to a full health of 1, and the decay of 0.05 per second starts in the pick-up tick
// itself. That is why the second check counts 61 ticks and not 60.
TEST_F(ShipTest, MegaHealthAddsOneAndDecaysBack) {
    QuibLevel level = levelFromText(std::string(kSky) + object("Mega Health", 0.1f, 0));
    start(level);
    ship.gravity = V2(0, 0);
    tick(level);
    EXPECT_NEAR(ship.health, 2 - 0.05f * kTick, 1e-6);
    tick(level, NONE, 60);
    EXPECT_NEAR(ship.health, 2 - 0.05f * 61 * kTick, 1e-5);
}

TEST_F(ShipTest, HealthDriftsBackToOne) {
    QuibLevel level = levelFromText(kSky);
    start(level);
    ship.gravity = V2(0, 0);
    ship.health = 1.8f;
    tick(level, NONE, 60 * 10);
    EXPECT_NEAR(ship.health, 1.3f, 1e-4);
    tick(level, NONE, 60 * 11);
    EXPECT_EQ(ship.health, 1);
    ship.health = 0.5f;
    tick(level, NONE, 60);
    EXPECT_NEAR(ship.health, 0.52f, 1e-4);
}

TEST_F(ShipTest, DeathAtZeroHealth) {
    QuibLevel level = levelFromText(std::string(kSky) + object("Spike Ball", 0.25f, 0));
    start(level);
    ship.gravity = V2(0, 0);
    // One tick at this distance costs about 0.0167, more than the ship has. Health is held at 0
    // instead of going negative, and no recovery is added after death.
    ship.health = 0.01f;
    tick(level);
    EXPECT_EQ(ship.playState, Player::DEAD);
    EXPECT_EQ(ship.health, 0);
    EXPECT_EQ(sounds.plays(996), 1);
    // A dead ship only counts its ticks.
    ship.ship.setVel(V2(1, 0));
    const V2 at = pos();
    tick(level, NONE, 5);
    EXPECT_EQ(pos(), at);
    EXPECT_EQ(ship.tickCount, 6);
}

// A ship resting just above a floor is hit at a chosen speed.
class ImpactTest : public ShipTest {
protected:
    // The floor's top is at -1 and the ship's radius is 0.2, so at -0.81 it reaches 0.01 into the
    // floor and touches it from the first tick. The ceiling at 1.5 is out of the way.
    QuibLevel level = levelFromText(block(-5, -2, 5, -1) + block(-5, 1.5f, 5, 2.5f) + object("Start", 0, -0.81f));

    void SetUp() override {
        ShipTest::SetUp();
        start(level);
        // Set after the start, which gives the ship its normal gravity again. Without a pull, the
        // speed a test sets is the speed of the impact.
        ship.gravity = V2(0, 0);
    }
};

TEST_F(ImpactTest, GentleImpactSoundsAndDamagesAndBounces) {
    ship.ship.setVel(V2(0, -1));
    tick(level);
    // The volume grows with the square of the speed: at speed 1 it is 0.64 / 8.8, about 0.073.
    EXPECT_NEAR(sounds.lastVolume(998), (1.0f - 0.36f) / 8.8f, 1e-6);
    EXPECT_NEAR(ship.health, 0.95f + 0.02f * kTick, 1e-6);
    // An impact that counts sets this to 0, while the slow touch in the next test leaves it at 1.
    EXPECT_EQ(ship.hitRecovery, 0);
    EXPECT_EQ(ship.sparkCount, 0);
    EXPECT_GT(vel().y, 0.5f);  // bounce 0.6 above the bounce threshold
}

TEST_F(ImpactTest, SlowTouchIsSilentAndHarmless) {
    ship.ship.setVel(V2(0, -0.7f));
    tick(level);
    EXPECT_EQ(sounds.plays(998), 0);
    EXPECT_EQ(ship.health, 1);
    EXPECT_EQ(ship.hitRecovery, 1);
}

// The ship slides to the right on a floor whose normal points up, so normal minus direction is
// (-1, 1). The scale would be 0.9 * 1.7 = 1.53 and is capped at 0.8, which gives (-0.8, 0.8).
TEST_F(ImpactTest, ScrapingAlongTheFloor) {
    ship.ship.setVel(V2(2, 0));
    tick(level);
    EXPECT_EQ(ship.scrapeIntensity, 1);
    EXPECT_NEAR(ship.scrapePos.y, -1, 1e-6);
    // (edge normal - direction) scaled by min((2 - 1.1) * 1.7, 0.8).
    EXPECT_NEAR(ship.scrapeDir.x, -0.8f, 1e-6);
    EXPECT_NEAR(ship.scrapeDir.y, 0.8f, 1e-6);
}

// A ship dies only when it is far enough outside, moves outwards fast enough and is not pulled
// back by gravity. Here 5.4 beyond a side is still too near and 5.6 is enough, speed 0.9 is too
// slow and 1 is enough. Gravity across the direction of flight does not save it, as the first case
// shows.
TEST_F(ShipTest, DeathWalls) {
    // The level's box runs from (0, 0) to (1, 2); the start object sets its top.
    struct Case {
        const char* name;
        V2 at;
        V2 velocity;
        V2 gravity;
        bool dies;
    };
    const Case cases[] = {
        {"far right, moving out", V2(6.6f, 1), V2(1, 0), V2(0, -1.2f), true},
        {"far right, too slow", V2(6.6f, 1), V2(0.9f, 0), V2(0, -1.2f), false},
        {"not far enough", V2(6.4f, 1), V2(1, 0), V2(0, -1.2f), false},
        {"far right, pulled back", V2(6.6f, 1), V2(1, 0), V2(-1.2f, 0), false},
        {"far left, moving out", V2(-5.6f, 1), V2(-1, 0), V2(0, -1.2f), true},
        {"far below, falling", V2(0.5f, -5.6f), V2(0, -1), V2(0, -1.2f), true},
        {"far below with gravity up", V2(0.5f, -5.6f), V2(0, -1), V2(0, 1.2f), false},
        {"far above with gravity up", V2(0.5f, 7.6f), V2(0, 1), V2(0, 1.2f), true},
    };
    for (const Case& c : cases) {
        QuibLevel level = levelFromText(block(0, 0, 1, 1) + object("Start", 0.5f, 2));
        start(level);
        ship.gravity = c.gravity;
        // Placed after the start, which would otherwise put the ship back on the start object.
        ship.ship.setPos(c.at);
        ship.ship.setVel(c.velocity);
        tick(level);
        EXPECT_EQ(ship.playState == Player::DEAD, c.dies) << c.name;
    }
}

// Position and speed match the deadly flight to the right in the test above, so the Thruster alone
// keeps the ship alive.
TEST_F(ShipTest, ThrusterSavesAShipBeyondTheWalls) {
    QuibLevel level = levelFromText(block(0, 0, 1, 1) + object("Start", 0.5f, 2));
    start(level);
    ship.powerupMan.addPowerup(PowerupMan::THRUSTER);
    ship.ship.setPos(V2(6.7f, 0));
    ship.ship.setVel(V2(1, 0));
    tick(level);
    EXPECT_EQ(ship.playState, Player::PLAYING);
}

// The level browser's preview ship must never make a sound, whatever happens;
// the same run with sound on is heard.
TEST_F(ShipTest, SilentShipPlaysNoSoundThroughARun) {
    // The round with sound on proves that the script really causes sounds; without it, a run in
    // which nothing happened would pass as silent.
    for (bool soundOn : {false, true}) {
        QuibLevel level = levelFromText(block(-5, -2, 5, -1) + block(-5, 1.5f, 5, 2.5f) + object("Start", 0, 0) +
                                        object("Coin", 0, -0.3f) + object("Magnifying Glass", 0, -0.5f) +
                                        object("Thruster", 0.3f, -0.7f) + object("Gravity Left", -1, -0.8f) +
                                        object("Spike Ball", -2, -0.8f));
        start(level);
        ship.soundEnabled = soundOn;
        sounds.events.clear();
        run(level, {{1, FIRE}, {40, FIRE}, {30, LEFT}, {1, NONE}, {1, FIRE}, {60, UP}, {700, NONE}, {1, FIRE}, {300, LEFT}});
        // The level starts with six objects, the start marker among them, so fewer than six means
        // at least one was collected.
        EXPECT_LT(level.objects.size(), 6u) << "the run should have picked things up";
        int plays = 0;
        // Only events that start a sound are counted. Stop events also occur on a silent ship and
        // are allowed.
        for (const SoundEvent& e : sounds.events) plays += e.kind == 'p' || e.kind == 'a';
        if (soundOn)
            EXPECT_GT(plays, 3);
        else
            EXPECT_EQ(plays, 0);
    }
}

// Whatever holds the death walls off (the Thruster, gravity pulling back
// through a side), a ship flying away from its level stops before it leaves
// what a replay may hold: every state it records is one the replay loader
// takes. Thrust is kept up for minutes, Thrusters picked up again and again.
TEST_F(ShipTest, NoFlightLeavesWhatAReplayHolds) {
    struct Case {
        const char* name;
        V2 gravity;
        float heading;  // radians
    };
    const Case cases[] = {
        {"no gravity, thrusting up", V2(0, 0), 1.5707964f},
        {"no gravity, thrusting left", V2(0, 0), 3.1415927f},
        {"thrusting down against gravity that pulls back up", V2(0, 1.2f), -1.5707964f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuibLevel level = levelFromText(block(-1, -1, 1, -0.5f) + object("Start", 0, 0));
        start(level);
        ship.gravity = c.gravity;
        // The start turns the nose up, so the heading is set afterwards. Thrust follows the
        // heading, which makes it the direction of flight.
        ship.ship.setRot(c.heading);
        int ticks = 0;
        const int minutes = 4;
        for (; ticks < minutes * 3600 && ship.playState == Player::PLAYING; ++ticks) {
            // A new Thruster every 300 ticks, five seconds, beginning with the first tick, so the
            // death walls are held off for as long as possible.
            if (ticks % 300 == 0) ship.powerupMan.addPowerup(PowerupMan::THRUSTER);
            keys(UP);
            // Taken after the buttons are set and before the step, so the start of every tick is
            // checked and not just the end of the flight.
            const PlayerState recorded = ship.getPlayerState();
            ASSERT_TRUE(recorded.physicsInBounds())
                << "tick " << ticks << " at " << recorded.position.x << ", " << recorded.position.y << " moving "
                << recorded.velocity.x << ", " << recorded.velocity.y;
            ship.update(level, kTick);
        }
        // The loop ends at death or after 14400 ticks. A ship still playing by then was never
        // stopped, even if it had stayed within the limits so far.
        EXPECT_EQ(ship.playState, Player::DEAD) << "still flying after " << minutes << " minutes";
        // The last step has not been checked inside the loop, so the state it left is checked
        // here.
        EXPECT_TRUE(ship.getPlayerState().physicsInBounds());
    }
}
