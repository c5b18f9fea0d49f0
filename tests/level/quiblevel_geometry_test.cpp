// Geometry over loaded levels: tiers and winding, inside tests, the beam's ray
// cast and wrap points, distances, and the ODE wall mesh.
#include <algorithm>
#include <cmath>

#include "contactdata.h"
#include "level_test_util.h"
#include "segment.h"

using leveltest::loadText;
using leveltest::square;
using leveltest::V2;

namespace {

const QuibPolygon* polygonWithHalfSize(const QuibLevel& level, float half) {
    for (const auto& p : level.polygons)
        if (p.maxX - p.minX == 2 * half) return &p;
    return nullptr;
}

// Rock 8x8 around the origin with a 4x4 hole and a 2x2 island in the hole.
std::string rockHoleIsland() {
    return square(0, 0, 4, true, 1) + square(0, 0, 2, true, 0) + square(0, 0, 1, true, 1);
}

}  // namespace

// Whatever the file order and the stored winding, tiers follow the nesting and
// rock ends up counter-clockwise, holes clockwise.
TEST(LevelTiers, NestedSquaresInAnyOrder) {
    const float halves[3] = {3, 2, 1};
    int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& order : orders)
        for (bool ccw : {true, false}) {
            std::string text;
            for (int i : order) text += square(0.25f, -0.5f, halves[i], ccw);
            QuibLevel level = loadText(text);
            SCOPED_TRACE(::testing::Message()
                         << "order " << order[0] << order[1] << order[2] << (ccw ? " ccw" : " cw"));
            for (int i = 0; i < 3; ++i) {
                const QuibPolygon* p = polygonWithHalfSize(level, halves[i]);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->tier, i);
                EXPECT_EQ(p->getWindingOrder(), i & 1);
            }
        }
}

TEST(LevelTiers, CrossingPolygonsStayUnassignedAndClockwise) {
    QuibLevel level = loadText(
        "polygon\n 1 1\n -1 1\n -1 -1\n 1 -1\nend\n"
        "polygon\n -0.5 -0.5\n 1.5 -0.5\n 1.5 1.5\n -0.5 1.5\nend\n");
    ASSERT_EQ(level.polygons.size(), 2u);
    for (const auto& p : level.polygons) {
        EXPECT_EQ(p.tier, -1);
        EXPECT_EQ(p.getWindingOrder(), 1);
    }
}

// Deep nesting, innermost first, takes one tier per level of depth; what lies
// inside two polygons that cross stays unassigned with them, and a square
// beside them is rock.
TEST(LevelTiers, DeepNestingAndWhatLiesInsideCrossingPolygons) {
    std::string text;
    const int depth = 40;
    for (int k = 0; k < depth; ++k) text += square(0, 0, 1 + k);
    text += "polygon\n 101 1\n 99 1\n 99 -1\n 101 -1\nend\n";
    text += "polygon\n 99.5 -0.5\n 101.5 -0.5\n 101.5 1.5\n 99.5 1.5\nend\n";
    text += square(100.5f, 0.5f, 0.1f) + square(200, 0, 1);
    QuibLevel level = loadText(text);
    ASSERT_EQ(level.polygons.size(), (size_t)depth + 4);
    for (int k = 0; k < depth; ++k) EXPECT_EQ(level.polygons[k].tier, depth - 1 - k) << k;
    for (int k = depth; k < depth + 3; ++k) EXPECT_EQ(level.polygons[k].tier, -1) << k;
    EXPECT_EQ(level.polygons[depth + 3].tier, 0);
}

TEST(LevelTiers, WindingOrderOfARing) {
    QuibPolygon p;
    p.vertices = {V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1)};
    EXPECT_EQ(p.getWindingOrder(), 0);
    std::reverse(p.vertices.begin(), p.vertices.end());
    EXPECT_EQ(p.getWindingOrder(), 1);
    // A concave ring (an L shape) still reads by its total turning.
    p.vertices = {V2(0, 0), V2(2, 0), V2(2, 1), V2(1, 1), V2(1, 2), V2(0, 2)};
    EXPECT_EQ(p.getWindingOrder(), 0);
}

TEST(LevelTiers, RemoveDuplicateVerts) {
    const V2 A(0, 0), B(1, 0), C(1, 1);
    struct Case {
        std::vector<V2> in, out;
    } cases[] = {
        {{A, B, B, B, C}, {A, B, C}}, {{A, B, A}, {B, A}}, {{A, A, A}, {A}}, {{A}, {A}}, {{}, {}},
        {{A, B, C}, {A, B, C}},
    };
    for (const auto& c : cases) {
        QuibPolygon p;
        p.vertices = c.in;
        p.removeDuplicateVerts();
        EXPECT_EQ(p.vertices, c.out) << "from " << c.in.size() << " vertices";
    }
}

TEST(LevelInside, RockHoleAndIsland) {
    QuibLevel level = loadText(rockHoleIsland());
    struct Case {
        V2 p;
        bool inside;
    } cases[] = {
        {V2(3, 3), true},      // rock
        {V2(-3.5f, 0), true},  // rock, other side
        {V2(1.5f, 0), false},  // the hole is air
        {V2(0, 0), false},     // the island is not consulted: only tiers 0 and 1
        {V2(5, 5), false},     // outside everything
    };
    for (const auto& c : cases) EXPECT_EQ(level.pointInside(c.p), c.inside) << c.p.x << ", " << c.p.y;
    EXPECT_FALSE(QuibLevel().pointInside(V2(0, 0)));
}

TEST(LevelRay, BeamHitsNearestEdgeOfHoleOrRock) {
    QuibLevel level = loadText(square(0, 0, 4, true, 1) + square(0, 0, 2, true, 0));
    int props = 77;
    // From the air in the hole: its own edge at x = 2, with the hole's bits.
    EXPECT_FLOAT_EQ(level.closestIntersection(V2(0, 0), V2(1, 0), props), 2.0f);
    EXPECT_EQ(props, 0);
    // t counts in multiples of the direction.
    EXPECT_FLOAT_EQ(level.closestIntersection(V2(0, 0), V2(0, 4), props), 0.5f);
    // From inside the rock outwards: the outer edge, attachable.
    EXPECT_FLOAT_EQ(level.closestIntersection(V2(3, 0), V2(1, 0), props), 1.0f);
    EXPECT_EQ(props, 1);
    // Nothing ahead: 1e7 and the bits untouched.
    props = 77;
    EXPECT_EQ(level.closestIntersection(V2(10, 0), V2(1, 0), props), 1e7f);
    EXPECT_EQ(props, 77);
    // Edges parallel to the ray are never hit.
    QuibLevel flat;
    QuibPolygon line;
    line.vertices = {V2(0, 0), V2(1, 0)};
    flat.polygons.push_back(line);
    EXPECT_EQ(flat.closestIntersection(V2(-1, 0), V2(1, 0), props), 1e7f);
    EXPECT_EQ(props, 77);
}

TEST(LevelRay, AttachPointsSweptByTheBeam) {
    QuibLevel level = loadText(square(1, 0.5f, 0.25f) + square(-3, 3, 0.25f));
    std::vector<V2> points = {V2(9, 9)};
    level.findNewAttachPoints(V2(0, 0), V2(2, 0), V2(2, 1), points);
    EXPECT_EQ(points, (std::vector<V2>{V2(0.75f, 0.25f), V2(1.25f, 0.25f)}));
    // Turning back sweeps the same corners.
    level.findNewAttachPoints(V2(0, 0), V2(2, 1), V2(2, 0), points);
    EXPECT_EQ(points.size(), 2u);
    // No turn, nothing swept.
    level.findNewAttachPoints(V2(0, 0), V2(2, 0), V2(2, 0), points);
    EXPECT_TRUE(points.empty());
}

TEST(LevelRay, ContactsWalkEveryEdgeInOrder) {
    QuibLevel level = loadText(square(0, 0, 1));
    dGeomID sphere = dCreateSphere(nullptr, 0.2);
    // Resting on the top edge near the top-right corner: one face contact.
    dGeomSetPosition(sphere, 0.5, 1.1, 0);
    ContactSearchInfo info;
    info.geom = sphere;
    level.addOdeContacts(&info);
    ASSERT_EQ(info.contacts.size(), 1u);
    EXPECT_FALSE(info.contacts[0].corner);
    EXPECT_NEAR(info.contacts[0].normal.y, 1.0f, 1e-6);
    // Off the corner diagonally: the two edges meeting there each give a corner contact.
    dGeomSetPosition(sphere, 1.1, 1.1, 0);
    info.contacts.clear();
    level.addOdeContacts(&info);
    ASSERT_EQ(info.contacts.size(), 2u);
    for (const auto& c : info.contacts) {
        EXPECT_TRUE(c.corner);
        EXPECT_EQ(c.pos, V2(1, 1));
    }
    dGeomDestroy(sphere);
}

// The edges far from the sphere are passed over before the exact test: the
// contacts, and their order, are those of every edge tested one by one, for
// spheres in the open, on edges and corners, just out of reach, and a big level.
TEST(LevelRay, ContactsAreThoseOfEveryEdgeTestedInTurn) {
    const QuibLevel level = loadText(rockHoleIsland() + square(100, -50, 0.3f, true, 1));
    dGeomID sphere = dCreateSphere(nullptr, 0.2);
    const float spots[] = {-4.3f, -4.2f, -4.19f, -4.0f, -2.21f, -2.2f, -2.0f, -1.5f, -1.2f, -1.0f, -0.8f,
                           0.0f,  0.95f, 1.0f,   1.2f,  1.21f,  2.0f,  2.19f, 3.9f,  4.0f,  4.2f,  4.21f};
    int touching = 0;
    for (float x : spots)
        for (float y : spots) {
            dGeomSetPosition(sphere, x + 0.003f, y, 0);
            ContactSearchInfo got, every;
            got.geom = every.geom = sphere;
            level.addOdeContacts(&got);
            for (const QuibPolygon& p : level.polygons)
                for (size_t i = 0; i < p.vertices.size(); ++i)
                    Segment(p.vertices[i == 0 ? p.vertices.size() - 1 : i - 1], p.vertices[i])
                        .addOdeContacts(&every);
            ASSERT_EQ(got.contacts.size(), every.contacts.size()) << x << ", " << y;
            for (size_t i = 0; i < got.contacts.size(); ++i) {
                EXPECT_EQ(got.contacts[i].pos, every.contacts[i].pos);
                EXPECT_EQ(got.contacts[i].normal, every.contacts[i].normal);
                EXPECT_EQ(got.contacts[i].corner, every.contacts[i].corner);
            }
            touching += !got.contacts.empty();
        }
    EXPECT_GT(touching, 20);
    dGeomDestroy(sphere);
}

TEST(LevelDistances, ClosestAndSecondClosest) {
    QuibLevel level = loadText(square(0, 0, 1) + square(5, 0, 1));
    EXPECT_FLOAT_EQ(level.closestPoint(V2(1, 2)), 1.0f);
    EXPECT_FLOAT_EQ(level.secondClosestPoint(V2(1, 2)), std::sqrt(5.0f));
    EXPECT_FLOAT_EQ(level.closestPoint(V2(4, 1)), 0.0f);
    // A vertex at the same distance as the smallest pushes it to second place.
    EXPECT_FLOAT_EQ(level.secondClosestPoint(V2(0, 1)), 1.0f);

    QuibLevel none;
    EXPECT_EQ(none.closestPoint(V2(0, 0)), 1e8f);
    EXPECT_EQ(none.secondClosestPoint(V2(0, 0)), 99999.0f);
    QuibPolygon empty;
    EXPECT_EQ(empty.closestPoint(V2(0, 0)), 10000.0f);
    QuibLevel one;
    QuibPolygon single;
    single.vertices = {V2(3, 4)};
    one.polygons.push_back(single);
    EXPECT_FLOAT_EQ(one.closestPoint(V2(0, 0)), 5.0f);
    EXPECT_EQ(one.secondClosestPoint(V2(0, 0)), 1e8f);
}

// Polygons of 0, 1 and 2 vertices go through every query without reading
// outside their vertex lists (the sanitizer build would catch it).
TEST(LevelDegenerate, ShortPolygonsAreHarmless) {
    QuibLevel level = loadText("polygon\nend\npolygon\n1 1\nend\npolygon\n0 0\n2 0\nend\n" + square(0, 0, 4));
    ASSERT_EQ(level.polygons.size(), 4u);
    EXPECT_EQ(level.polygons[3].tier, 0);
    EXPECT_TRUE(level.pointInside(V2(3, 3)));
    int props = 0;
    level.closestIntersection(V2(0, -1), V2(0, 1), props);
    dGeomID sphere = dCreateSphere(nullptr, 0.2);
    dGeomSetPosition(sphere, 1, 1, 0);
    ContactSearchInfo info;
    info.geom = sphere;
    level.addOdeContacts(&info);
    for (const auto& c : info.contacts) {
        EXPECT_FALSE(std::isnan(c.normal.x) || std::isnan(c.normal.y));
    }
    dGeomDestroy(sphere);
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    level.fillTriMeshODE(data, V2(), V2());
    dGeomTriMeshDataDestroy(data);
}

TEST(LevelWallMesh, ArraysOfEmptyAndSquareLevels) {
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    QuibLevel empty;
    empty.fillTriMeshODE(data, V2(), V2());
    EXPECT_EQ(empty.exportVerts.size(), 3u);
    EXPECT_EQ(empty.exportIndices, (std::vector<int32_t>{0, 1, 2}));

    QuibLevel level = loadText(square(0, 0, 1));
    level.fillTriMeshODE(data, V2(), V2());
    ASSERT_EQ(level.exportVerts.size(), 4u * 4 + 3);
    ASSERT_EQ(level.exportIndices.size(), 4u * 6 + 3);
    // First quad: the closing edge, from the last vertex to the first.
    const auto& p = level.polygons[0].vertices;
    EXPECT_EQ(level.exportVerts[0], Qor::Vector3(p[0].x, p[0].y, 0.1f));
    EXPECT_EQ(level.exportVerts[1], Qor::Vector3(p[0].x, p[0].y, -0.2f));
    EXPECT_EQ(level.exportVerts[2], Qor::Vector3(p[3].x, p[3].y, 0.1f));
    EXPECT_EQ(level.exportVerts[3], Qor::Vector3(p[3].x, p[3].y, -0.2f));
    EXPECT_EQ(std::vector<int32_t>(level.exportIndices.begin(), level.exportIndices.begin() + 6),
              (std::vector<int32_t>{0, 2, 3, 0, 3, 1}));
    dGeomTriMeshDataDestroy(data);
}

namespace {

struct World {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
};

void nearCallback(void* data, dGeomID a, dGeomID b) {
    World* w = (World*)data;
    dContact c[4];
    int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        c[i].surface = dSurfaceParameters();
        c[i].surface.mode = dContactBounce;
        c[i].surface.mu = 0.5;
        c[i].surface.bounce = 0.1;
        dJointID j = dJointCreateContact(w->world, w->contacts, &c[i]);
        dJointAttach(j, dGeomGetBody(c[i].geom.g1), dGeomGetBody(c[i].geom.g2));
    }
}

}  // namespace

// The level's walls as an ODE mesh: a sphere dropped on the top edge of a rock
// comes to rest on it, a radius above the edge.
TEST(LevelWallMesh, SphereRestsOnTheLevel) {
    QuibLevel level = loadText(square(0, 0, 2) + square(0, 0, 1, true, 0));
    World w;
    w.world = dWorldCreate();
    dWorldSetGravity(w.world, 0, -9.81, 0);
    dWorldSetCFM(w.world, 1e-5);
    w.space = dSimpleSpaceCreate(nullptr);
    w.contacts = dJointGroupCreate(0);

    dTriMeshDataID data = dGeomTriMeshDataCreate();
    level.fillTriMeshODE(data, V2(), V2());
    dGeomID mesh = dCreateTriMesh(w.space, data, nullptr, nullptr, nullptr);

    dBodyID body = dBodyCreate(w.world);
    dMass m;
    dMassSetSphere(&m, 1, 0.2);
    dBodySetMass(body, &m);
    dBodySetPosition(body, 0.3, 2.8, 0);
    dGeomID sphere = dCreateSphere(w.space, 0.2);
    dGeomSetBody(sphere, body);

    for (int i = 0; i < 240; ++i) {
        dSpaceCollide(w.space, &w, nearCallback);
        dWorldStep(w.world, 1.0 / 60);
        dJointGroupEmpty(w.contacts);
    }
    const dReal* pos = dBodyGetPosition(body);
    const dReal* vel = dBodyGetLinearVel(body);
    EXPECT_NEAR(pos[1], 2.2, 0.03);
    EXPECT_NEAR(pos[0], 0.3, 0.05);
    EXPECT_LT(std::fabs(vel[1]), 0.05);

    dGeomDestroy(sphere);
    dBodyDestroy(body);
    dGeomDestroy(mesh);
    dGeomTriMeshDataDestroy(data);
    dJointGroupDestroy(w.contacts);
    dSpaceDestroy(w.space);
    dWorldDestroy(w.world);
}
