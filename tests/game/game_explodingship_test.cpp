// The ship's explosion, headless: pieces from debris models, the start spread,
// the step limit, collisions with the level walls and the impact sounds.
#include <gtest/gtest.h>

#include <cmath>

#include "explodingship.h"
#include "ship_fixture.h"
#include "soundregistry.h"

using V2 = Qor::Vector2<float>;

namespace {

// A small cube of side `side` centred on `centre`, as a debris model.
Qor::BasicModel cube(const Qor::Vector3& centre, float side) {
    // Only vertices are filled in, no faces. Bits 0, 1 and 2 of i choose the sign on x, y and z: i
    // = 5 gives (+, -, +).
    Qor::BasicModel m;
    for (int i = 0; i < 8; ++i) {
        Qor::BasicModel::Vertex v{};
        v.x = centre.x + ((i & 1) ? side / 2 : -side / 2);
        v.y = centre.y + ((i & 2) ? side / 2 : -side / 2);
        v.z = centre.z + ((i & 4) ? side / 2 : -side / 2);
        m.vertices.push_back(v);
    }
    return m;
}

// Milliseconds, moved only by the tests, so the gap between impact sounds does not depend on how
// fast a test runs.
unsigned fakeNow = 0;
unsigned fakeClock() { return fakeNow; }

// A test fills models, calls build(), then usually reset() to place the pieces before stepping
// with update().
class ExplosionTest : public ::testing::Test {
protected:
    shiptest::SoundRecorder sounds;
    std::vector<Qor::BasicModel> models;
    ExplodingShip explosion;

    void SetUp() override {
        setObjectSoundSink(&sounds);
        explosionClock = fakeClock;
        // The clock is shared by all tests here, so each one starts it again from the same value.
        fakeNow = 10000;
    }
    void TearDown() override {
        // The sink points at a member of this fixture and must be let go before the fixture is
        // destroyed.
        setObjectSoundSink(nullptr);
        explosionClock = fakeClock;
    }
    void build() { explosion.buildTrimeshes(models, false); }
    // ODE returns a pointer into the body's own state; copying it gives a value that later steps
    // do not change.
    Qor::Vector3 pos(int i) const {
        const dReal* p = dBodyGetPosition(explosion.pieces[i].body);
        return Qor::Vector3(float(p[0]), float(p[1]), float(p[2]));
    }
    Qor::Vector3 vel(int i) const {
        const dReal* v = dBodyGetLinearVel(explosion.pieces[i].body);
        return Qor::Vector3(float(v[0]), float(v[1]), float(v[2]));
    }
};

}  // namespace

TEST_F(ExplosionTest, PiecesAreCentredOnTheirBodies) {
    models.push_back(cube(Qor::Vector3(0.1f, 0.05f, 0.02f), 0.1f));
    models.push_back(cube(Qor::Vector3(-0.1f, 0, 0), 0.05f));
    build();
    ASSERT_TRUE(explosion.built());
    dWorldID world = explosion.world;
    explosion.buildTrimeshes(models, false);  // once only
    EXPECT_EQ(explosion.world, world);
    ASSERT_EQ(explosion.pieces.size(), 2u);
    EXPECT_NEAR(explosion.pieces[0].centre.x, 0.1f, 1e-6);
    EXPECT_NEAR(explosion.pieces[0].centre.y, 0.05f, 1e-6);
    // Building also moves the model's vertices so that they surround the origin; the old centre,
    // 0.1, survives only in the piece.
    const Qor::Vector3 c = models[0].calcCenter();
    EXPECT_NEAR(c.x, 0, 1e-6);
    EXPECT_NEAR(c.y, 0, 1e-6);
    dVector3 sides;
    dGeomBoxGetLengths(explosion.pieces[0].geom, sides);
    // The collision box is smaller than the model: 0.04 for a cube of side 0.1.
    EXPECT_NEAR(sides[0], 0.04, 1e-6);
    dMass mass;
    dBodyGetMass(explosion.pieces[0].body, &mass);
    // The tolerance is tighter than the rounding error of 0.1 as a float (about 1.5e-9), so the
    // mass must be held in double precision.
    EXPECT_NEAR(mass.mass, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(dWorldGetCFM(explosion.world), 1e-5);
}

TEST_F(ExplosionTest, AnEmptyDebrisModelGetsASmallBox) {
    models.emplace_back();  // a model file that was missing
    build();
    ASSERT_EQ(explosion.pieces.size(), 1u);
    dVector3 sides;
    dGeomBoxGetLengths(explosion.pieces[0].geom, sides);
    EXPECT_FLOAT_EQ(float(sides[0]), ExplodingShip::EMPTY_PIECE_SIDE);
    explosion.reset(V2(0, 0), V2(0, 0), 0, 0);
    explosion.update(V2(0, -1.2f), 0.1f, true);
    EXPECT_TRUE(std::isfinite(pos(0).y));
}

TEST_F(ExplosionTest, PiecesFlyOutwardFasterThanTheShip) {
    for (int i = 0; i < 16; ++i) {
        // Angles run from 0 to 6 radians, so the pieces surround the ship on nearly every side.
        const float a = i * 0.4f;
        models.push_back(cube(Qor::Vector3(0.2f * std::cos(a), 0.2f * std::sin(a), 0.01f * i), 0.02f));
    }
    build();
    // Speed 3: low 3.3, high clamped to 2, so each factor lies in [2, 3.3].
    const V2 shipVel(3, 0);
    const float rot = 0.7f;
    explosion.reset(V2(5, 6), shipVel, rot, 0);
    for (int i = 0; i < 16; ++i) {
        const Qor::Vector3 c = explosion.pieces[i].centre;
        // The expected offset is the piece's centre turned by the ship's rotation and spread by
        // 1.2.
        const V2 o((c.x * std::cos(rot) - c.y * std::sin(rot)) * 1.2f, (c.x * std::sin(rot) + c.y * std::cos(rot)) * 1.2f);
        EXPECT_NEAR(pos(i).x, 5 + o.x, 1e-5);
        EXPECT_NEAR(pos(i).y, 6 + o.y, 1e-5);
        EXPECT_NEAR(pos(i).z, 1.2f * c.z, 1e-6);
        // Dividing by o.x needs an angle off the vertical. The closest is i = 10 at 4.7 radians,
        // where o.x is about -0.003; this magnifies rounding, hence the slack of 1e-4.
        const float s = (vel(i).x - shipVel.x) / o.x;
        EXPECT_GE(s, 2.0f - 1e-4f) << i;
        EXPECT_LE(s, 3.3f + 1e-4f) << i;
        // The same factor must fit y, which shows that the added velocity points straight away
        // from the ship.
        EXPECT_NEAR(vel(i).y, o.y * s, 1e-4) << i;
        EXPECT_EQ(vel(i).z, 0.0f);
        const dReal* w = dBodyGetAngularVel(explosion.pieces[i].body);
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(w[k]), 0.8 + 1e-6);
    }
}

TEST_F(ExplosionTest, StepsAreAtMostOneNinetiethOfASecond) {
    models.push_back(cube(Qor::Vector3(0, 0, 0), 0.05f));
    build();
    const struct {
        float dt;
        int steps;
    } cases[] = {{0.025f, 3}, {1.0f / 90, 1}, {0.001f, 1}, {0, 0}, {-1, 0}, {0.05f, 5}};
    // The count is dt * 90 rounded up: 0.025 gives 2.25, so 3 steps. Exactly 1/90 must not round
    // up to 2, and zero or negative time runs none.
    for (const auto& c : cases) {
        explosion.update(V2(0, -1.2f), c.dt, false);
        EXPECT_EQ(explosion.lastStepCount, c.steps) << c.dt;
    }
}

TEST_F(ExplosionTest, WithoutPolygonsThePiecesFallFreely) {
    models.push_back(cube(Qor::Vector3(0, 0, 0), 0.05f));
    build();
    QuibLevel empty;
    explosion.setLevel(empty, V2(0, 0), V2(0, 0));
    EXPECT_EQ(explosion.levelMesh, nullptr);
    explosion.reset(V2(0, 0), V2(0, 0), 0, 0);
    dBodySetAngularVel(explosion.pieces[0].body, 0, 0, 0);
    // Ninety steps make one second, so gravity alone takes the speed from 0 to -1.2.
    for (int i = 0; i < 90; ++i) explosion.update(V2(0, -1.2f), 1.0f / 90, true);
    EXPECT_NEAR(vel(0).y, -1.2f, 1e-4);
    EXPECT_TRUE(sounds.events.empty());
}

TEST_F(ExplosionTest, PiecesBounceOffTheLevelWallsAndClatter) {
    models.push_back(cube(Qor::Vector3(0, 0, 0), 0.5f));
    build();
    QuibLevel level = shiptest::levelFromText(shiptest::block(-5, -3, 5, -1));
    explosion.setLevel(level, V2(0, 0), V2(0, 0));
    ASSERT_NE(explosion.levelMesh, nullptr);
    // The rock's top is at y = -1, so the piece starts 0.4 above it, moving down at 2 units per
    // second.
    explosion.reset(V2(0, -0.6f), V2(0, -2), 0, 0);
    float lowest = 0;
    bool rose = false;
    for (int i = 0; i < 60; ++i) {
        fakeNow += 16;
        explosion.update(V2(0, -1.2f), 1.0f / 60, true);
        lowest = std::min(lowest, pos(0).y);
        if (i > 5 && vel(0).y > 0) rose = true;
    }
    EXPECT_GT(lowest, -1.2f) << "the piece stays out of the rock";
    EXPECT_TRUE(rose) << "it bounced";
    EXPECT_GE(sounds.plays(SOUND_SHIPPART), 1);
    // The clock advances 960 ms in all; integer division gives 1, plus one for the first impact,
    // so at most 2 sounds.
    EXPECT_LE(sounds.plays(SOUND_SHIPPART), 60 * 16 / 500 + 1) << "one impact sound per 500 ms at most";
    for (const shiptest::SoundEvent& e : sounds.events) {
        EXPECT_GT(e.volume, 0.0f);
        EXPECT_LE(e.volume, 1.0f);
    }

    // Sounds off: the same fall collides as before but plays nothing.
    sounds.events.clear();
    // Resetting reuses the same world and level mesh; only the piece goes back to its start.
    explosion.reset(V2(0, -0.6f), V2(0, -2), 0, 0);
    lowest = 0;
    for (int i = 0; i < 60; ++i) {
        fakeNow += 16;
        explosion.update(V2(0, -1.2f), 1.0f / 60, false);
        lowest = std::min(lowest, pos(0).y);
    }
    EXPECT_GT(lowest, -1.2f);
    EXPECT_TRUE(sounds.events.empty());

    // A new level replaces the old mesh.
    dGeomID old = explosion.levelMesh;
    QuibLevel other = shiptest::levelFromText(shiptest::block(-5, 3, 5, 4));
    explosion.setLevel(other, V2(0, 0), V2(0, 0));
    EXPECT_NE(explosion.levelMesh, nullptr);
    // The explosion keeps the level's address, so the level must outlive its use there.
    EXPECT_EQ(explosion.level, &other);
    (void)old;
    // One box and one level mesh. A leftover mesh would make three, while comparing pointers
    // proves little, since a new mesh may reuse the old address.
    EXPECT_EQ(dSpaceGetNumGeoms(explosion.space), 2);
}

TEST_F(ExplosionTest, TwoTouchingPiecesSoundOnceWithin500Ms) {
    models.push_back(cube(Qor::Vector3(0, 0, 0), 0.25f));
    models.push_back(cube(Qor::Vector3(0.05f, 0, 0), 0.25f));
    build();
    explosion.reset(V2(0, 0), V2(0, 0), 0, 0);
    // This must follow reset(), which sets the velocities itself. The centres are only 0.06 apart
    // after the 1.2 spread, so the pieces meet in the first step.
    dBodySetLinearVel(explosion.pieces[0].body, 3, 0, 0);
    dBodySetLinearVel(explosion.pieces[1].body, -3, 0, 0);
    explosion.update(V2(0, 0), 1.0f / 90, true);
    EXPECT_EQ(sounds.plays(SOUND_SHIPPART), 1);
    // Volume grows with the closing speed, here 3 + 3 = 6: (6 - 0.05) * 0.1 = 0.595, below the cap
    // of 1.
    EXPECT_NEAR(sounds.lastVolume(SOUND_SHIPPART), std::min(1.0f, (6 - 0.05f) * 0.1f), 0.05f);
    // Ten frames of 40 ms add up to 400 ms, still inside the 500 ms gap.
    for (int i = 0; i < 10; ++i) {
        fakeNow += 40;
        explosion.update(V2(0, 0), 1.0f / 90, true);
    }
    EXPECT_EQ(sounds.plays(SOUND_SHIPPART), 1) << "none again within 500 ms";
}
