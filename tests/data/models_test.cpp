// Every model loads through the game's model reader as a closed solid wound
// counter-clockwise from outside, with the size, axes and landmarks that the
// drawing and physics code rely on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "basicmodel.h"
#include "game.h"
#include "levelrenderer.h"
#include "manifest.h"
#include "package_fixture.h"
#include "proppatch.h"
#include "qrandom.h"
#include "resourcelist.h"

using namespace datatest;

namespace {

struct Box {
    Qor::Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    float extent(int axis) const { return axis == 0 ? hi.x - lo.x : axis == 1 ? hi.y - lo.y : hi.z - lo.z; }
    float largest() const { return std::max(extent(0), std::max(extent(1), extent(2))); }
};

Box boxOf(const Qor::BasicModel& m) {
    Box b;
    for (const auto& v : m.vertices) {
        b.lo.x = std::min(b.lo.x, v.x), b.lo.y = std::min(b.lo.y, v.y), b.lo.z = std::min(b.lo.z, v.z);
        b.hi.x = std::max(b.hi.x, v.x), b.hi.y = std::max(b.hi.y, v.y), b.hi.z = std::max(b.hi.z, v.z);
    }
    return b;
}

float radiusOf(const Qor::BasicModel& m) {
    float r = 0;
    for (const auto& v : m.vertices) r = std::max(r, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    return r;
}

bool hasVertexNear(const Qor::BasicModel& m, float x, float y, float z, float tol) {
    for (const auto& v : m.vertices)
        if (std::fabs(v.x - x) <= tol && std::fabs(v.y - y) <= tol && std::fabs(v.z - z) <= tol) return true;
    return false;
}

// Closed: after joining equal positions, every directed edge is matched by the
// same edge the other way round. Returns the number of unmatched edges and the
// signed volume (positive when the triangles wind counter-clockwise from outside).
std::pair<int, double> closedness(const Qor::BasicModel& m) {
    std::map<std::tuple<float, float, float>, int> ids;
    std::vector<int> id(m.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const auto& v = m.vertices[i];
        id[i] = ids.emplace(std::make_tuple(v.x + 0.0f, v.y + 0.0f, v.z + 0.0f), (int)ids.size()).first->second;
    }
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (const auto& fl : m.faceLists)
        for (const auto& f : fl.faces) {
            const auto &a = m.vertices[f.v[0]], &b = m.vertices[f.v[1]], &c = m.vertices[f.v[2]];
            volume += (a.x * ((double)b.y * c.z - (double)b.z * c.y) - a.y * ((double)b.x * c.z - (double)b.z * c.x) +
                       a.z * ((double)b.x * c.y - (double)b.y * c.x)) / 6;
            for (int k = 0; k < 3; ++k) ++edges[{id[f.v[k]], id[f.v[(k + 1) % 3]]}];
        }
    int open = 0;
    for (const auto& e : edges) {
        auto back = edges.find({e.first.second, e.first.first});
        if (back == edges.end() || back->second != e.second) ++open;
    }
    return {open, volume};
}

}  // namespace

class Models : public PackageTest {
protected:
    static bool load(const std::string& name, Qor::BasicModel& m) {
        Qor::SmartPtr<Qor::ReadFile> f = package_->open("media/models/" + name + ".qmdl");
        return f && m.read(*f) == Qor::BasicModel::LOAD_OK;
    }
};

TEST_F(Models, EveryModelIsAClosedOutwardFacingSolidOfTheRightSize) {
    for (const ModelEntry& item : models()) {
        SCOPED_TRACE(item.name);
        Qor::BasicModel m;
        ASSERT_TRUE(load(item.name, m));
        ASSERT_GT(m.vertices.size(), 0u);
        EXPECT_LT(m.vertices.size(), 20000u);
        ASSERT_GT(m.faceLists.size(), 0u);
        for (const auto& v : m.vertices) {
            float len = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
            ASSERT_NEAR(len, 1.0f, 1e-3f) << "normals must be unit length";
        }
        auto closed = closedness(m);
        EXPECT_EQ(closed.first, 0) << "unmatched edges: the mesh is not closed";
        EXPECT_GT(closed.second, 0) << "triangles wind clockwise from outside";
        Box b = boxOf(m);
        float r = radiusOf(m);
        switch (item.kind) {
            case ModelKind::Object:
                // Checked on their own: the ship fits its bubble, the plasma sits
                // inside the Mega Health, the roaming ship is large.
                if (item.name == "comet" || item.name == "halfship" || item.name == "megahealthplasma") break;
                EXPECT_GE(r, 8) << "objects are about 0.2-0.3 level units across";
                EXPECT_LE(r, 16);
                break;
            case ModelKind::Prop:
                EXPECT_GE(b.largest(), 15) << "props are 1-3 level units across at 0.06";
                EXPECT_LE(b.largest(), 50);
                EXPECT_LT(std::fabs(b.lo.x + b.hi.x) / 2, b.largest() * 0.25f) << "centred";
                EXPECT_LT(std::fabs(b.lo.y + b.hi.y) / 2, b.largest() * 0.25f) << "centred";
                break;
            case ModelKind::Debris:
                for (int axis = 0; axis < 3; ++axis) EXPECT_GT(b.extent(axis), 1.0f) << "thin on axis " << axis;
                break;
        }
        // Only the plasma carries a texture.
        for (const auto& mat : m.materials)
            EXPECT_EQ(mat.texname.empty(), item.name != "megahealthplasma") << mat.texname;
    }
}

TEST_F(Models, ShipPointsAlongXWithItsExhaustCornersAndDebrisRebuildIt) {
    Qor::BasicModel ship;
    ASSERT_TRUE(load("halfship", ship));
    Box b = boxOf(ship);
    EXPECT_GE(b.hi.x, 17);
    EXPECT_LE(b.hi.x, 20);
    EXPECT_GT(b.hi.z, 0) << "top towards +z";
    EXPECT_TRUE(hasVertexNear(ship, -13, 7.7f, 0, 0.3f));
    EXPECT_TRUE(hasVertexNear(ship, -13, -7.7f, 0, 0.3f));
    EXPECT_LE(b.hi.y, 10);
    EXPECT_GE(b.lo.y, -10);
    for (const auto& v : ship.vertices) ASSERT_TRUE(hasVertexNear(ship, v.x, -v.y, v.z, 1e-4f)) << "symmetric about x";

    Box all;
    for (int i = 1; i <= 16; ++i) {
        Qor::BasicModel part;
        ASSERT_TRUE(load("Broken Ship/part" + std::to_string(i), part));
        Box p = boxOf(part);
        all.lo.x = std::min(all.lo.x, p.lo.x), all.lo.y = std::min(all.lo.y, p.lo.y), all.lo.z = std::min(all.lo.z, p.lo.z);
        all.hi.x = std::max(all.hi.x, p.hi.x), all.hi.y = std::max(all.hi.y, p.hi.y), all.hi.z = std::max(all.hi.z, p.hi.z);
        EXPECT_GE(p.lo.x, b.lo.x - 0.01f);
        EXPECT_LE(p.hi.x, b.hi.x + 0.01f);
    }
    EXPECT_NEAR(all.lo.x, b.lo.x, 0.01f);
    EXPECT_NEAR(all.hi.x, b.hi.x, 0.01f);
    EXPECT_NEAR(all.lo.y, b.lo.y, 0.01f);
    EXPECT_NEAR(all.hi.y, b.hi.y, 0.01f);
    EXPECT_NEAR(all.lo.z, b.lo.z, 0.01f);
    EXPECT_NEAR(all.hi.z, b.hi.z, 0.01f);
}

TEST_F(Models, LandmarksTheProgramDrawsAgainst) {
    Qor::BasicModel m;
    // The beam arcs of the Extender Beam run from these prong tips to the top tip.
    ASSERT_TRUE(load("ultralong", m));
    const float tips[5][3] = {{-8.7433f, 7.5781f, -4.0010f}, {3.1581f, 7.4912f, -8.4867f}, {8.7433f, 7.5781f, 4.0010f},
                              {-3.1581f, 7.4912f, 8.4867f}, {0.233f, 14.445f, 0}};
    for (const auto& t : tips) EXPECT_TRUE(hasVertexNear(m, t[0], t[1], t[2], 1e-3f)) << t[0] << " " << t[1] << " " << t[2];
    EXPECT_NEAR(boxOf(m).hi.y, 14.445f, 1e-3f);

    // The blinkers sit slightly proud of the exit's and the start's front faces.
    Qor::BasicModel exitM, startM, blink;
    ASSERT_TRUE(load("exit", exitM) && load("start", startM) && load("exitblinkers", blink));
    for (const Qor::BasicModel* host : {&exitM, &startM}) {
        float front = boxOf(*host).hi.z, lights = boxOf(blink).hi.z;
        EXPECT_GT(lights, front);
        EXPECT_LT(lights, front + 2);
        EXPECT_LT(boxOf(blink).lo.z, front) << "the lights are set into the surface";
    }

    // The coin is a disc facing +z; the arrow points along +x and is round about it.
    ASSERT_TRUE(load("coin", m));
    Box c = boxOf(m);
    EXPECT_LT(c.extent(2) * 3, c.extent(0));
    ASSERT_TRUE(load("arrow", m));
    Box a = boxOf(m);
    EXPECT_GT(a.extent(0), a.extent(1) * 1.5f);
    EXPECT_NEAR(a.extent(1), a.extent(2), 0.5f);
    EXPECT_NEAR(a.lo.y + a.hi.y, 0, 0.1f);
    EXPECT_NEAR(a.lo.z + a.hi.z, 0, 0.1f);
    float tipX = -1e9f;
    for (const auto& v : m.vertices)
        if (std::fabs(v.y) < 1e-3f && std::fabs(v.z) < 1e-3f) tipX = std::max(tipX, v.x);
    EXPECT_NEAR(tipX, a.hi.x, 1e-3f) << "the point is on +x";

    // The roaming Psycho ship flies towards -x, its engines at the origin.
    ASSERT_TRUE(load("comet", m));
    Box s = boxOf(m);
    EXPECT_GE(s.extent(0), 300);
    EXPECT_LE(s.extent(0), 500);
    EXPECT_LE(radiusOf(m), 500);
    EXPECT_LT(s.lo.x, -300);
    EXPECT_NEAR(s.hi.x, 0, 5);

    // The plasma's texture coordinates are spread over its surface.
    ASSERT_TRUE(load("megahealthplasma", m));
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].texname, "megahealthplasma.png");
    float uLo = 1e9f, uHi = -1e9f, vLo = 1e9f, vHi = -1e9f;
    for (const auto& v : m.vertices) uLo = std::min(uLo, v.u), uHi = std::max(uHi, v.u), vLo = std::min(vLo, v.v), vHi = std::max(vHi, v.v);
    EXPECT_GE(uHi - uLo, 1);
    EXPECT_GE(vHi - vLo, 0.9f);
}

// No scenery prop reaches into the level's slab (its rock's face lies 0.1 in
// front of the plane z = 0, its walls reach 0.2 behind it), where it would
// cut through walls and objects or be drawn over the ship. The layout puts a
// prop's centre at most 0.9 of the tile's half depth in front of the tile's
// middle and turns it freely about its y axis (about x and z by up to 0.3
// rad): over those turns the furthest a vertex reaches towards the camera is
// its distance from the centre, at the scale the game draws props.
TEST_F(Models, NoPropReachesIntoTheLevel) {
    const float* tile = Game::PROP_TILE_SIZE;
    const float nearestCentre = Game::PROP_TILE_DEPTH + 0.9f * tile[2] / 2;

    // The layout keeps to that, for every tier, on many seeds, after drifting.
    PropPatch patch(Qor::Vector3(tile[0], tile[1], tile[2]), Game::PROP_TILE_DEPTH, Game::PROP_COUNT);
    float nearestLaid = -1e9f;
    for (int kind = 0; kind < Game::NUM_TIERS; ++kind)
        for (unsigned seed = 1; seed <= 400; ++seed) {
            Qor::qsrand(seed);
            patch.resetProps(kind);
            patch.update(100);
            for (const PropPatch::Prop& p : patch.props)
                nearestLaid = std::max(nearestLaid, patch.z + p.pos.z);
        }
    EXPECT_LE(nearestLaid, nearestCentre);

    for (const ModelEntry& item : models()) {
        if (item.kind != ModelKind::Prop) continue;
        Qor::BasicModel m;
        ASSERT_TRUE(load(item.name, m)) << item.name;
        m.scaleVerts(ResourceList::PROP_SCALE);
        const float reach = radiusOf(m);
        std::printf("%-10s reaches %.2f from its centre: nearest point at z %+.2f\n", item.name.c_str(),
                    reach, nearestCentre + reach);
        EXPECT_LE(nearestCentre + reach, LevelRenderer::WALL_BACK)
            << item.name << " reaches " << reach << " units from its centre, into the level's walls";
    }
}
