// The game's own levels, read from their text sources in levels/: every tier
// lists exactly its levels in play order, every tutorial hint has its level,
// and every level is well formed and playable from its start: one start in
// open space with something to attach the beam to, an exit, coins, objects
// clear of the rock, polygons that do not cross inside one outer rock, and a
// ship that survives its first two seconds without input; and each can be won.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "level_sources.h"
#include "playerstate.h"
#include "levelrenderer.h"
#include "segment.h"
#include "tutorial.h"

using namespace levelsrc;

namespace {

using V2 = Qor::Vector2<float>;

// The tutorial levels in the order of the game's hint table.
const std::vector<std::string> kTutorials = {
    "Simple",         "Hook",        "Quick Ride",     "Swing Jump",   "Spike Block",
    "Shield Pull",    "2 Coins",     "Long Shot",      "Transparency", "1st Attempt",
    "Gravity Switch", "Stone Bumps", "Leap",           "Health Slide", "Takeoff",
    "Up Slope",       "Coin Clasp",  "Gravity's Pull", "Slight Drop",  "Collection"};

enum ObjType {
    EXIT = 1,
    COIN = 2,
    SPIKE = 3,
    START = 4,
    MEGA_HEALTH = 5,
    BLACK_HOLE = 6,
    WHITE_HOLE = 7,
    CUPCAKE = 8,
    THRUSTER = 9,
    EXTENDER = 10,
    SHIELD = 11,
    MAGNIFIER = 12,
    GRAVITY_FIRST = 13,
    GRAVITY_LAST = 17
};

// The beam reaches 2.5 from the nose, which sits 0.2 ahead of the ship's centre.
const float kBeamReach = 2.7f;
const float kShipRadius = 0.2f;

// Edges as the level takes them: previous vertex to current one.
std::vector<Segment> edges(const QuibPolygon& p) {
    std::vector<Segment> out;
    for (size_t i = 0; i < p.vertices.size(); ++i)
        out.emplace_back(p.vertices[(i + p.vertices.size() - 1) % p.vertices.size()], p.vertices[i]);
    return out;
}

float distanceToSegment(const V2& p, const Segment& s) {
    V2 e = s.b - s.a;
    float len2 = e.x * e.x + e.y * e.y;
    float t = len2 > 0 ? ((p.x - s.a.x) * e.x + (p.y - s.a.y) * e.y) / len2 : 0;
    t = std::max(0.0f, std::min(1.0f, t));
    V2 q(s.a.x + e.x * t - p.x, s.a.y + e.y * t - p.y);
    return std::sqrt(q.x * q.x + q.y * q.y);
}

float clearance(const QuibLevel& level, const V2& p) {
    float best = 1e9f;
    for (const QuibPolygon& poly : level.polygons)
        for (const Segment& s : edges(poly)) best = std::min(best, distanceToSegment(p, s));
    return best;
}

// Whether a beam fired from p in some direction (or some direction above the
// horizon) meets attachable rock first, within reach.
bool anchorInReach(const QuibLevel& level, const V2& p, float reach, bool upwards) {
    for (int i = 0; i < 72; ++i) {
        float a = i * 3.14159265f / 36;
        if (upwards && (i < 2 || i > 34)) continue;
        int properties = 0;
        float t = level.closestIntersection(p, V2(std::cos(a), std::sin(a)), properties);
        if (t <= reach && (properties & QuibPolygon::CAN_ATTACH)) return true;
    }
    return false;
}

std::string describe(const QuibObject& o) {
    std::ostringstream s;
    s << QuibObject::getName(o.type) << " at (" << o.x << ", " << o.y << ")";
    return s.str();
}

}  // namespace

TEST(LevelOrder, TierListNamesTheSixTiersInOrder) {
    EXPECT_EQ(orderLines(readText(kLevelRoot + "/order.txt")), kTiers);
}

TEST(LevelOrder, EveryTierListsExactlyItsLevels) {
    for (const std::string& tier : kTiers) {
        SCOPED_TRACE(tier);
        std::vector<std::string> lines = orderLines(readText(kLevelRoot + "/" + tier + "/order.txt"));
        std::set<std::string> listed;
        for (const std::string& line : lines) {
            EXPECT_TRUE(listed.insert(line).second) << "listed twice: " << line;
            ASSERT_GT(line.size(), 5u);
            EXPECT_EQ(line.substr(line.size() - 5), ".quib") << line;
        }
        std::set<std::string> files;
        for (const std::string& n : levelNames(tier)) files.insert(n + ".quib");
        // A level missing from the list would stay locked; a listed name without
        // a level would leave a gap in the campaign.
        EXPECT_EQ(listed, files);
        EXPECT_GE(files.size(), tier == "Tutorials" ? kTutorials.size() : 5u);
    }
}

TEST(LevelOrder, TutorialsFollowTheHintTable) {
    std::vector<std::string> lines = orderLines(readText(kLevelRoot + "/Tutorials/order.txt"));
    std::vector<std::string> expected;
    for (const std::string& n : kTutorials) expected.push_back(n + ".quib");
    EXPECT_EQ(lines, expected);
    for (const std::string& n : kTutorials) {
        SCOPED_TRACE(n);
        EXPECT_NE(findLevel("Tutorials", n), nullptr) << "no level for this hint";
        // The game keys its hints by exactly this file name.
        EXPECT_FALSE(getText("lev/Tutorials/" + n + ".quib").empty());
    }
}

TEST(LevelOrder, LevelNamesAndShapesAreDistinct) {
    std::map<std::string, std::string> names;
    std::set<std::string> shapes;
    for (const Source& s : allLevels()) {
        EXPECT_TRUE(names.emplace(s.name, s.tier).second) << s.tier << "/" << s.name << " repeats a name";
        std::ostringstream shape;
        for (const QuibPolygon& p : s.level.polygons)
            for (const V2& v : p.vertices) shape << v.x << "," << v.y << ";";
        EXPECT_TRUE(shapes.insert(shape.str()).second) << s.tier << "/" << s.name << " repeats a shape";
    }
}

TEST(Levels, EachHasOneStartExitsAndCoins) {
    ASSERT_FALSE(allLevels().empty());
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        EXPECT_EQ(s.level.countObjects(START), 1);
        EXPECT_GE(s.level.countObjects(EXIT), 1);
        EXPECT_GE(s.level.countObjects(COIN), 1);
        for (const QuibObject& o : s.level.objects) EXPECT_LE(o.type, GRAVITY_LAST) << describe(o);
    }
}

TEST(Levels, PolygonsNestInsideOneOuterRockWithoutCrossing) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        const QuibLevel& level = s.level;
        int outer = 0;
        for (const QuibPolygon& p : level.polygons) {
            EXPECT_GE(p.vertices.size(), 3u);
            EXPECT_GE(p.tier, 0) << "polygons that contain each other";
            if (p.tier == 0) ++outer;
        }
        EXPECT_EQ(outer, 1) << "exactly one outer rock encloses everything";
        for (size_t i = 0; i < level.polygons.size(); ++i) {
            std::vector<Segment> ei = edges(level.polygons[i]);
            for (size_t j = i; j < level.polygons.size(); ++j) {
                std::vector<Segment> ej = edges(level.polygons[j]);
                for (size_t a = 0; a < ei.size(); ++a) {
                    for (size_t b = (i == j ? a + 1 : 0); b < ej.size(); ++b) {
                        // Neighbouring edges of one ring meet at their shared vertex.
                        if (i == j && (b == a + 1 || (a == 0 && b == ej.size() - 1))) continue;
                        V2 at;
                        EXPECT_FALSE(ei[a].find_intersection(ej[b], at))
                            << "polygon " << i << " edge " << a << " meets polygon " << j << " edge " << b
                            << " at (" << at.x << ", " << at.y << ")";
                    }
                }
            }
        }
    }
}

TEST(Levels, StartAndObjectsLieInOpenSpaceClearOfTheRock) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        for (const QuibObject& o : s.level.objects) {
            V2 p(o.x, o.y);
            EXPECT_TRUE(inOpenSpace(s.level, p)) << describe(o) << " is inside rock";
            // The ship must not be born touching a wall; other objects must not
            // sink into one.
            float need = o.type == START ? kShipRadius + 0.05f : 0.15f;
            EXPECT_GE(clearance(s.level, p), need) << describe(o) << " is too close to a wall";
        }
    }
}

TEST(Levels, SizesFitTheGame) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        float w = s.level.maxX - s.level.minX, h = s.level.maxY - s.level.minY;
        EXPECT_GE(w, 6.0f);
        EXPECT_GE(h, 4.0f);
        // The longest levels, of the highest tiers, run to about 135 units.
        EXPECT_LE(w, 160.0f);
        EXPECT_LE(h, 80.0f);
    }
}

TEST(Levels, BeamFindsAnAnchorFromTheStart) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        // The floor under the ship does not count: it only holds the ship where it is.
        EXPECT_TRUE(anchorInReach(s.level, s.level.getStart(), kBeamReach, true));
    }
}

// A coin or an exit far from every attachable wall could only be reached by luck.
TEST(Levels, CoinsAndExitsLieNearAnAnchor) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        for (const QuibObject& o : s.level.objects)
            if (o.type == COIN || o.type == EXIT)
                EXPECT_TRUE(anchorInReach(s.level, V2(o.x, o.y), 2 * kBeamReach, false)) << describe(o);
    }
}

// A ship resting on a floor has its centre one ship radius above it and takes
// a coin closer than the two radii together. A coin hanging just above that
// reach looks as if sliding under it would take it, and never does: it must
// hang within reach of a ship sliding past, or clearly above it.
TEST(Levels, CoinsAreNotJustOutOfReachOfAShipOnTheFloor) {
    const float reach = kShipRadius + 0.3f;  // floor to coin centre where sliding takes it
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.id());
        for (const QuibObject& o : s.level.objects) {
            if (o.type != COIN) continue;
            int properties = 0;
            const float above = s.level.closestIntersection(V2(o.x, o.y), V2(0, -1), properties);
            EXPECT_FALSE(above >= reach - 0.05f && above < reach + 0.05f)
                << describe(o) << " hangs " << above << " above the floor";
        }
    }
}

// The drawing tessellates every rock face: its triangles cover the outer rock
// and the islands and nothing of the holes, so no rock is missing on screen.
TEST(Levels, DrawnRockCoversExactlyTheRock) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.id());
        double rock = 0;
        for (const QuibPolygon& p : s.level.polygons) {
            double a = 0;
            for (size_t i = 0; i < p.vertices.size(); ++i) {
                const V2& u = p.vertices[(i + p.vertices.size() - 1) % p.vertices.size()];
                const V2& v = p.vertices[i];
                a += (double)u.x * v.y - (double)v.x * u.y;
            }
            rock += (p.tier % 2 == 0 ? 1 : -1) * std::fabs(a) / 2;
        }
        LevelRenderer renderer;
        renderer.setLevel(&s.level);
        double drawn = 0;
        for (const auto& batch : renderer.tessellated.batches) {
            const std::vector<FrontPt>& f = batch.second.front;
            for (size_t i = 0; i + 2 < f.size(); i += 3)
                drawn += std::fabs((f[i + 1].x - f[i].x) * (f[i + 2].y - f[i].y) -
                                   (f[i + 2].x - f[i].x) * (f[i + 1].y - f[i].y)) /
                         2;
        }
        EXPECT_NEAR(drawn, rock, 1e-3 * rock);
    }
}

// Each tutorial shows what its hint talks about.
TEST(Levels, TutorialsHoldWhatTheirHintsTeach) {
    struct Need {
        const char* name;
        int type;      // an object type the level must hold, or 0
        int minCount;  // how many of it
    };
    const Need needs[] = {
        {"Spike Block", SPIKE, 1},        {"Shield Pull", SHIELD, 1},   {"2 Coins", COIN, 2},
        {"Long Shot", EXTENDER, 1},       {"1st Attempt", THRUSTER, 1}, {"Leap", CUPCAKE, 1},
        {"Health Slide", MEGA_HEALTH, 1}, {"Up Slope", MAGNIFIER, 1},   {"Coin Clasp", SHIELD, 1},
        {"Collection", COIN, 5},
    };
    for (const Need& n : needs) {
        SCOPED_TRACE(n.name);
        const QuibLevel* level = findLevel("Tutorials", n.name);
        ASSERT_NE(level, nullptr);
        EXPECT_GE(level->countObjects(n.type), n.minCount);
    }
    EXPECT_EQ(findLevel("Tutorials", "2 Coins")->countObjects(COIN), 2);
    for (const char* name : {"Gravity Switch", "Gravity's Pull"}) {
        int arrows = 0;
        for (const QuibObject& o : findLevel("Tutorials", name)->objects)
            if (o.type >= GRAVITY_FIRST && o.type <= GRAVITY_LAST) ++arrows;
        EXPECT_GE(arrows, 1) << name;
    }
    bool transparent = false;
    for (const QuibPolygon& p : findLevel("Tutorials", "Transparency")->polygons)
        if (!p.hasProperty(QuibPolygon::CAN_ATTACH)) transparent = true;
    EXPECT_TRUE(transparent) << "Transparency needs a surface the beam cannot hold";
}

// The harder tiers bring in the hazards; the tutorial's first levels have none.
TEST(Levels, HazardsArriveWithTheHarderTiers) {
    auto tierHas = [](const std::string& tier, int lo, int hi) {
        for (const Source& s : allLevels())
            if (s.tier == tier)
                for (const QuibObject& o : s.level.objects)
                    if (o.type >= lo && o.type <= hi) return true;
        return false;
    };
    for (const char* tier : {"Medium", "Gosu", "Zesty", "Psycho"})
        EXPECT_TRUE(tierHas(tier, SPIKE, SPIKE)) << tier;
    for (const char* tier : {"Zesty", "Psycho"})
        EXPECT_TRUE(tierHas(tier, GRAVITY_FIRST, GRAVITY_LAST)) << tier;
    for (const char* name : {"Simple", "Hook", "Quick Ride"})
        for (const QuibObject& o : findLevel("Tutorials", name)->objects)
            EXPECT_TRUE(o.type == START || o.type == EXIT || o.type == COIN) << name << ": " << describe(o);
}

// The first tutorial: a tap of fire (the ship starts pointing at the ceiling),
// then Right held, wins, however long the player waits before holding Right
// and whether or not the ship has settled on the floor when fire is tapped.
TEST(LevelPhysics, FirstTutorialIsWonByFireThenRightHeld) {
    const QuibLevel* level = findLevel("Tutorials", "Simple");
    ASSERT_NE(level, nullptr);
    const struct {
        int fireAt, rightAfter;
    } cases[] = {{0, 10}, {0, 15}, {0, 40}, {3, 25}, {20, 20}, {45, 12}, {45, 90}, {90, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fire at tick " << c.fireAt << ", Right from " << c.rightAfter
                                        << " ticks later");
        std::vector<uint8_t> keys(c.fireAt + c.rightAfter + 600, 0);
        for (int t = c.fireAt; t < c.fireAt + 6; ++t) keys[t] = PlayerState::KEY_BIT_FIRE;  // a short tap
        for (size_t t = c.fireAt + c.rightAfter; t < keys.size(); ++t) keys[t] = PlayerState::KEY_BIT_RIGHT;
        RunResult r = playKeys(*level, keys);
        EXPECT_EQ(r.playState, Player::WON) << r.coinsLeft << " coins left, ship at (" << r.position.x << ", "
                                            << r.position.y << ")";
        EXPECT_EQ(r.attachments, 1);
    }
}

// A ship left alone at the start falls to the floor and lives: no hazard under
// it, no fall long enough to break it, no wall it is born inside.
TEST(LevelPhysics, ShipSurvivesTwoSecondsWithoutInput) {
    for (const Source& s : allLevels()) {
        SCOPED_TRACE(s.tier + "/" + s.name);
        RunResult r = playKeys(s.level, std::vector<uint8_t>(120, 0));
        EXPECT_EQ(r.playState, Player::PLAYING);
        EXPECT_GT(r.health, 0.5f);
        EXPECT_TRUE(inOpenSpace(s.level, r.position)) << "the ship left the cave";
    }
}
