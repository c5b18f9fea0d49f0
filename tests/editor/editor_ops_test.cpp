// The editing operations and the save check, on the editor's level, headless.
#include <memory>

#include "editor.h"
#include "editor_fixture.h"
#include "quiblimits.h"

using namespace edtest;
using V = Qor::Vector2<float>;

namespace {
QuibPolygon polygon(std::initializer_list<V> verts) {
    QuibPolygon p;
    p.vertices = verts;
    return p;
}
}  // namespace

// Each test gets its own Editor and calls the editing methods directly, without the mouse
// dispatch. The state under test is ed->level plus activePoints and selectedPoints, lists of raw
// pointers into the level's vectors. An insertion or deletion can move what they point at, so the
// tests retake addresses after an edit and check which pointers the editor keeps, drops or
// redirects.
class EditorOpsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ed.reset(new Editor);
    }
    // The Editor goes before the base fixture is torn down. Left to the unique_ptr alone, it would
    // live until the fixture object is destroyed, after the base TearDown.
    void TearDown() override {
        ed.reset();
        EditorTest::TearDown();
    }
    // Sets the mode without a click. The mode buttons work as a radio group, so all are cleared
    // before one is selected.
    void selectMode(Button& b) {
        for (Button* m : ed->modeButtons) m->selected = false;
        b.selected = true;
    }
    std::unique_ptr<Editor> ed;
};

// A level past the loader's vertex bound could not be opened again: at the
// bound, neither a new polygon nor an inserted vertex is added, and the player
// is told why.
TEST_F(EditorOpsTest, NoVertexIsAddedPastTheLoadersBound) {
    // One vertex short of the bound, in rows of 200 spaced 0.01 apart: i = 201 gives (0.01, 0.01),
    // and x stays below 2. The points added below, at 30 and beyond, are far from this block, so
    // closeness to a vertex can't be what refuses them.
    QuibPolygon big;
    for (int i = 0; i < QuibLimits::MAX_VERTICES - 1; ++i)
        big.vertices.emplace_back((float)(i % 200) * 0.01f, (float)(i / 200) * 0.01f);
    ed->level.polygons.push_back(big);
    ed->insertAfter = true;
    testing::internal::CaptureStdout();
    ed->createVertex(V(50, 50));
    EXPECT_EQ(ed->level.polygons.size(), 1u) << "a new polygon starts with two vertices: one too many";
    EXPECT_EQ(ed->dialog, (int)Editor::DIALOG_INFO);
    // Cleared so that the same check at the end can't pass on the value left by the first refusal.
    ed->dialog = Editor::DIALOG_NONE;

    // With an active vertex the call inserts one vertex instead of starting a polygon with two, so
    // there is still room.
    ed->activePoints.push_back(&ed->level.polygons[0].vertices[5]);
    ed->createVertex(V(40, 40));
    ASSERT_EQ(ed->level.polygons[0].vertices.size(), (size_t)QuibLimits::MAX_VERTICES) << "the last one fits";
    // The insertion may have reallocated the vertex vector, and the active point now follows the
    // new vertex, so the address is taken afresh.
    ed->activePoints.clear();
    ed->activePoints.push_back(&ed->level.polygons[0].vertices[5]);
    ed->createVertex(V(30, 30));
    EXPECT_EQ(ed->level.polygons[0].vertices.size(), (size_t)QuibLimits::MAX_VERTICES);
    EXPECT_EQ(ed->dialog, (int)Editor::DIALOG_INFO);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("as many vertices as a level may have"), std::string::npos) << out;
}

TEST_F(EditorOpsTest, NewEditorHoldsStartAndExitAndOneSnapshot) {
    ASSERT_EQ(ed->level.objects.size(), 2u);
    EXPECT_EQ(ed->level.objects[0].type, 4);
    EXPECT_EQ(ed->level.objects[0].x, -0.5f);
    EXPECT_EQ(ed->level.objects[1].type, 1);
    EXPECT_EQ(ed->level.objects[1].x, 0.5f);
    EXPECT_EQ(ed->undo.levels.size(), 1u);
    EXPECT_EQ(ed->labelPosition, V(15, 60));
    EXPECT_EQ(ed->setObjectButton.position, V(0, 90));
    EXPECT_EQ(ed->setPropertiesButton.position, V(0, 170));
    EXPECT_TRUE(ed->moveButton.selected);
}

TEST_F(EditorOpsTest, CreateVertexStartsAPolygonOnlyAwayFromVerticesAndWithInsertAfter) {
    ed->insertAfter = false;
    ed->createVertex(V(1, 1));
    EXPECT_TRUE(ed->level.polygons.empty());

    ed->insertAfter = true;
    ed->createVertex(V(1, 1));
    ASSERT_EQ(ed->level.polygons.size(), 1u);
    const QuibPolygon& p = ed->level.polygons[0];
    // One call makes two vertices: 0 stays at the given point, and 1 becomes the active point, the
    // one still to be placed.
    EXPECT_EQ(p.vertices.size(), 2u);
    EXPECT_EQ(p.vertices[0], V(1, 1));
    EXPECT_EQ(p.texture, 0);
    EXPECT_TRUE(p.hasProperty(QuibPolygon::CAN_ATTACH));
    EXPECT_EQ(p.tier, -1);
    ASSERT_EQ(ed->activePoints.size(), 1u);
    EXPECT_EQ(ed->activePoints.front(), &ed->level.polygons[0].vertices[1]);

    // Emptied so that the next call would have to start a polygon. With an active vertex it would
    // insert beside that one, and the polygon count would prove nothing.
    ed->activePoints.clear();
    ed->createVertex(V(1.0003f, 1));  // within 0.0005 of a vertex
    EXPECT_EQ(ed->level.polygons.size(), 1u);
}

TEST_F(EditorOpsTest, CreateVertexInsertsBesideTheActiveVertexAndFollowsIt) {
    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {1, 1}}));
    ed->activePoints.push_back(&ed->level.polygons[0].vertices[2]);
    ed->insertAfter = true;
    ed->createVertex(V(0, 2));
    // This refers to the vector, not to an element, so it survives a reallocation. Element
    // addresses such as &v[0] may not, and are taken again after each insertion.
    auto& v = ed->level.polygons[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3], V(0, 2));  // appended after the last vertex
    EXPECT_EQ(ed->activePoints.front(), &v[3]);

    ed->insertAfter = false;
    ed->activePoints.clear();
    ed->activePoints.push_back(&v[0]);
    ed->createVertex(V(-1, -1));
    ASSERT_EQ(v.size(), 5u);
    // The new vertex takes the active one's index, 0, and the old (0, 0) shifts to 1. The active
    // point must name the new vertex, not the shifted one.
    EXPECT_EQ(v[0], V(-1, -1));
    EXPECT_EQ(v[1], V(0, 0));
    EXPECT_EQ(ed->activePoints.front(), &v[0]);
}

TEST_F(EditorOpsTest, DeleteSingleVertexKeepsPolygonsAtThreeVertices) {
    // The flag whole is the second argument of deleteSingleVertex. Without it a 4-gon loses one
    // vertex, while a triangle, which would fall below three, goes entirely; with it even the
    // 4-gon goes.
    struct Case {
        size_t verts;
        bool whole;
        size_t polygonsLeft, vertsLeft;
    } cases[] = {{4, false, 1, 3}, {3, false, 0, 0}, {4, true, 0, 0}};
    for (const Case& c : cases) {
        ed->level.polygons.clear();
        QuibPolygon p;
        // The points are (0, 0), (1, 1), (2, 4) and (3, 9), all different, so finding (2, 4) at
        // index 1 afterwards shows that (1, 1) was the one removed.
        for (size_t i = 0; i < c.verts; ++i) p.vertices.push_back(V((float)i, (float)(i * i)));
        ed->level.polygons.push_back(p);
        ed->deleteSingleVertex(&ed->level.polygons[0].vertices[1], c.whole);
        ASSERT_EQ(ed->level.polygons.size(), c.polygonsLeft);
        if (c.polygonsLeft) {
            EXPECT_EQ(ed->level.polygons[0].vertices.size(), c.vertsLeft);
            EXPECT_EQ(ed->level.polygons[0].vertices[1], V(2, 4));
        }
    }
    // An object's position deletes the object; a stray pointer nothing.
    ed->deleteSingleVertex(reinterpret_cast<V*>(&ed->level.objects[0].x), false);
    ASSERT_EQ(ed->level.objects.size(), 1u);
    EXPECT_EQ(ed->level.objects[0].type, 1);
    V stray(0, 0);
    ed->deleteSingleVertex(&stray, false);
    EXPECT_EQ(ed->level.objects.size(), 1u);
}

// Deleting one vertex shifts the ones after it; the next pointer in the list
// must still delete the vertex it was taken from, not its neighbour.
TEST_F(EditorOpsTest, DeleteVertsRemovesExactlyTheListedVertices) {
    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}}));
    auto& v = ed->level.polygons[0].vertices;
    // Removing (1, 0) moves (2, 0) to index 1 and (3, 1) to index 2. Using &v[2] unadjusted would
    // then delete (3, 1), which the result must still hold.
    PointList doomed = {&v[1], &v[2]};
    ed->deleteVerts(doomed, false);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], V(0, 0));
    EXPECT_EQ(v[1], V(3, 1));
    EXPECT_EQ(v[2], V(4, 2));

    // Three of a 4-gon: one vertex goes, then the triangle, then nothing.
    ed->level.polygons.clear();
    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    ed->level.polygons.push_back(polygon({{5, 5}, {6, 5}, {6, 6}}));
    // Good only for taking the three addresses. Once the first polygon is erased, slot 0 holds the
    // triangle at (5, 5), and the third pointer must not cost it a vertex.
    auto& w = ed->level.polygons[0].vertices;
    PointList three = {&w[0], &w[1], &w[2]};
    ed->deleteVerts(three, false);
    ASSERT_EQ(ed->level.polygons.size(), 1u);
    EXPECT_EQ(ed->level.polygons[0].vertices[0], V(5, 5));
}

TEST_F(EditorOpsTest, DeletingPointsForgetsPointersIntoWhatChanged) {
    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {1, 1}}));
    ed->level.polygons.push_back(polygon({{5, 5}, {6, 5}, {6, 6}}));
    ed->selectedPoints.push_back(&ed->level.polygons[0].vertices[2]);
    V* kept = &ed->level.polygons[1].vertices[0];
    ed->selectedPoints.push_back(kept);
    // The triangle can't spare a vertex, so the whole polygon is erased and the pointer to its
    // vertex 2 must leave the selection. The other polygon is moved into slot 0 along with its
    // vertex buffer, so kept still points at (5, 5).
    ed->deleteSingleVertex(&ed->level.polygons[0].vertices[0], false);
    ASSERT_EQ(ed->selectedPoints.size(), 1u);
    EXPECT_EQ(ed->selectedPoints.front(), kept);
    EXPECT_EQ(*kept, V(5, 5));  // the moved polygon kept its vertex storage
}

TEST_F(EditorOpsTest, PickingUsesAZoomScaledSquareAndTheModesTargets) {
    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {1, 1}}));
    ed->zoom = 2;  // half side 0.025
    ed->getClosestPoint(V(1.024f, 0));
    ASSERT_EQ(ed->activePoints.size(), 1u);
    EXPECT_EQ(ed->activePoints.front(), &ed->level.polygons[0].vertices[1]);
    // 0.03 from the vertex is outside the half side of 0.025, where 0.024 was inside. A miss also
    // clears the point found by the call before.
    ed->getClosestPoint(V(1.03f, 0));
    EXPECT_TRUE(ed->activePoints.empty());

    // Objects are picked in Move, Delete and MultiPoint only.
    V start(-0.5f, 0);
    ed->getClosestPoint(start);
    EXPECT_EQ(ed->activePoints.size(), 1u);
    selectMode(ed->createVertexButton);
    ed->getClosestPoint(start);
    EXPECT_TRUE(ed->activePoints.empty());
    selectMode(ed->createObjectButton);
    // This is exactly on a vertex, so the empty result comes from the mode and not from the
    // distance.
    ed->getClosestPoint(V(0, 0));
    EXPECT_TRUE(ed->activePoints.empty());
}

TEST_F(EditorOpsTest, FindClosestAndBoxSelection) {
    V a(1, 0), b(-1, 0);
    PointList l = {&a, &b};
    EXPECT_EQ(findClosest(V(0, 0), l), &a);  // a tie: the first
    EXPECT_EQ(findClosest(V(0, 0), PointList()), nullptr);

    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {1, 1}}));
    PointList p1, p2;
    // The box holds (0, 0) and (1, 0) but misses (1, 1), whose y is above 0.5. The second call
    // gives the same corners in the other order and must select the same points.
    ed->boundingBoxSelect(V(-0.5f, -0.5f), V(1.5f, 0.5f), p1);
    ed->boundingBoxSelect(V(1.5f, 0.5f), V(-0.5f, -0.5f), p2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p1.size(), 2u);
    PointList objs;
    ed->boundingBoxObjectSelect(V(-1, -1), V(0, 1), objs);
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(*objs.front(), V(-0.5f, 0));

    V lo(3, 1), hi(1, 4);
    convertToStandardBoxCoords(lo, hi);
    EXPECT_EQ(lo, V(1, 1));
    EXPECT_EQ(hi, V(3, 4));
}

TEST_F(EditorOpsTest, CreateObjectAppendsAndDropsPointersItWouldInvalidate) {
    // Asks the vector to give up spare capacity, so that the append has to reallocate and would
    // leave the active pointer dangling.
    ed->level.objects.shrink_to_fit();
    ed->activePoints.push_back(reinterpret_cast<V*>(&ed->level.objects[0].x));
    ed->createObject(9, V(2, 3));
    ASSERT_EQ(ed->level.objects.size(), 3u);
    EXPECT_EQ(ed->level.objects[2].type, 9);
    EXPECT_EQ(ed->level.objects[2].sub, 0);
    EXPECT_EQ(ed->level.objects[2].x, 2);
    EXPECT_TRUE(ed->activePoints.empty());
}

TEST_F(EditorOpsTest, SaveCheckFindsCrossingEdgesButNotSharedVertices) {
    V at;
    ed->level.polygons.push_back(polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(ed->findIntersection(at));
    // One- and two-vertex polygons never block by themselves.
    ed->level.polygons.push_back(polygon({{3, 3}}));
    ed->level.polygons.push_back(polygon({{4, 4}, {5, 5}}));
    EXPECT_FALSE(ed->findIntersection(at));
    // A bow tie crosses itself at (0.5, 0.5) + (10, 0).
    ed->level.polygons.push_back(polygon({{10, 0}, {11, 1}, {11, 0}, {10, 1}}));
    ASSERT_TRUE(ed->findIntersection(at));
    EXPECT_NEAR(at.x, 10.5f, 1e-5);
    EXPECT_NEAR(at.y, 0.5f, 1e-5);
}

// The save check sees what the loader's crossing bound counts: crossings of
// tiny edges, and of long edges at a tiny angle.
TEST_F(EditorOpsTest, SaveCheckFindsCrossingsAtAnyScaleOrAngle) {
    const struct {
        const char* what;
        std::vector<V> bowTie;
        V crossing;
    } cases[] = {
        {"0.01 across", {{20, 0}, {20.01f, 0.01f}, {20.01f, 0}, {20, 0.01f}}, V(20.005f, 0.005f)},
        {"10 long, 2e-5 high", {{0, 0}, {10, 2e-5f}, {10, 0}, {0, 2e-5f}}, V(5, 1e-5f)},
    };
    for (const auto& c : cases) {
        ed->level.polygons.clear();
        ed->level.polygons.push_back(polygon({{-5, -5}, {-4, -5}, {-4, -4}}));
        QuibPolygon bowTie;
        bowTie.vertices = c.bowTie;
        ed->level.polygons.push_back(bowTie);
        V at;
        ASSERT_TRUE(ed->findIntersection(at)) << c.what;
        EXPECT_NEAR(at.x, c.crossing.x, 1e-5) << c.what;
        // The tolerance for y is tighter because the second bow tie crosses at y = 1e-5; a
        // tolerance of 1e-5 would hardly tell that from 0.
        EXPECT_NEAR(at.y, c.crossing.y, 1e-6) << c.what;
    }
}

TEST_F(EditorOpsTest, TouchingPolygonsAreTestedLikeAnyOthers) {
    V at;
    // The outlines cross twice, at (2, 1) and (1, 2). Either answer passes, so the order in which
    // edges are compared is left open.
    ed->level.polygons.push_back(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    ed->level.polygons.push_back(polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}}));
    ASSERT_TRUE(ed->findIntersection(at));
    EXPECT_TRUE((at == V(2, 1)) || (at == V(1, 2))) << at.x << "," << at.y;
}
