// The map's mouse dispatch in each editing mode, fed level points directly.
#include <memory>

#include "editor.h"
#include "editor_fixture.h"
#include "ktobjectselect.h"
#include "ktpolygonproperties.h"
#include "quiblimits.h"

using namespace edtest;
using V = Qor::Vector2<float>;

class EditorMouseTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ed.reset(new Editor);
        frame({});
    }
    void TearDown() override {
        ed.reset();
        EditorTest::TearDown();
    }
    void mode(Button& b) {
        for (Button* m : ed->modeButtons) m->selected = false;
        b.selected = true;
    }
    // One frame of the dispatch with these buttons held (bit 0 left, bit 2 right).
    void at(V p, uint8_t buttons = 0, std::initializer_list<int> keys = {}) {
        frame(keys, buttons);
        ed->levelChanged = false;
        ed->handleMouseActions(p);
        changes += ed->levelChanged;
    }
    void addSquare(float x) {
        QuibPolygon p;
        p.vertices = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
        ed->level.polygons.push_back(p);
    }
    std::unique_ptr<Editor> ed;
    int changes = 0;
};

TEST_F(EditorMouseTest, MovePicksFollowsAndReleasesOrCancels) {
    addSquare(0);
    at(V(1.01f, 0.01f), 1);
    EXPECT_EQ(ed->editState, 1);
    at(V(2, 2));
    at(V(3, 3));
    EXPECT_EQ(ed->level.polygons[0].vertices[1], V(3, 3));
    EXPECT_EQ(changes, 0);  // following takes no snapshot
    at(V(3, 3), 1);
    EXPECT_EQ(ed->editState, 0);
    EXPECT_EQ(changes, 1);
    at(V(3, 3), 0);
    at(V(3, 3), 1);
    at(V(5, 5), 0);
    at(V(5, 5), 4);  // right click: back where it started
    EXPECT_EQ(ed->level.polygons[0].vertices[1], V(3, 3));
    EXPECT_EQ(ed->editState, 0);
}

TEST_F(EditorMouseTest, CreateVertexDrawsAPolygonPointByPointAndRightClickCancels) {
    mode(ed->createVertexButton);
    at(V(2, 2), 1);
    EXPECT_EQ(ed->editState, 2);
    ASSERT_EQ(ed->level.polygons.size(), 1u);
    at(V(3, 2), 0);
    at(V(3, 2), 1);
    at(V(3, 3), 0);
    at(V(3, 3), 1);
    at(V(9, 9), 0);
    EXPECT_EQ(ed->level.polygons[0].vertices.size(), 4u);
    at(V(9, 9), 4);
    EXPECT_EQ(ed->editState, 0);
    ASSERT_EQ(ed->level.polygons.size(), 1u);
    EXPECT_EQ(ed->level.polygons[0].vertices, (std::vector<V>{{2, 2}, {3, 2}, {3, 3}}));
    V crossing;
    EXPECT_FALSE(ed->findIntersection(crossing));

    // Cancelling the second point drops the unfinished polygon.
    at(V(7, 7), 0);
    at(V(7, 7), 1);
    at(V(8, 7), 0);
    at(V(8, 7), 4);
    EXPECT_EQ(ed->level.polygons.size(), 1u);
}

TEST_F(EditorMouseTest, ClickingAVertexInCreateVertexAddsBeforeOrAfterIt) {
    addSquare(0);
    mode(ed->createVertexButton);
    at(V(1, 1), 1);  // left: after vertex 2
    EXPECT_EQ(ed->editState, 2);
    EXPECT_EQ(ed->level.polygons[0].vertices.size(), 5u);
    EXPECT_EQ(ed->activePoints.front(), &ed->level.polygons[0].vertices[3]);
    at(V(1.5f, 1.5f), 4);
    EXPECT_EQ(ed->level.polygons[0].vertices.size(), 4u);
    at(V(0, 0), 0);
    at(V(0, 0), 4);  // right: before vertex 0
    EXPECT_EQ(ed->activePoints.front(), &ed->level.polygons[0].vertices[0]);
}

TEST_F(EditorMouseTest, CreateObjectDeleteAndDeletePolygon) {
    mode(ed->createObjectButton);
    ed->objectDialog->selectedIndex = 0;
    at(V(4, 4), 1);
    ASSERT_EQ(ed->level.objects.size(), 3u);
    EXPECT_EQ(ed->level.objects[2].type, 2);  // the first entry: Coin

    addSquare(0);
    addSquare(5);
    mode(ed->deleteButton);
    at(V(0, 0), 0);
    at(V(0, 0), 1);
    EXPECT_EQ(ed->level.polygons[0].vertices.size(), 3u);
    at(V(4, 4), 0);
    at(V(4, 4), 1);
    EXPECT_EQ(ed->level.objects.size(), 2u);
    mode(ed->deletePolygonButton);
    at(V(5, 0), 0);
    at(V(5, 0), 1);
    EXPECT_EQ(ed->level.polygons.size(), 1u);
}

TEST_F(EditorMouseTest, SetPropertiesOpensThePageOnTheClickedPolygon) {
    addSquare(0);
    ed->level.polygons[0].texture = 9;
    mode(ed->setPropertiesButton);
    at(V(1, 1), 1);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_POLYGON);
    EXPECT_TRUE(ed->polygonDialog->visible);
    EXPECT_EQ(ed->polygonDialog->polygon, &ed->level.polygons[0]);
}

TEST_F(EditorMouseTest, MultiPointSelectsByBoxAndPointMovesAndDeletes) {
    ed->level.objects.clear();  // vertices only
    addSquare(0);
    addSquare(5);
    mode(ed->multiPointButton);
    at(V(-0.5f, -0.5f), 1);
    EXPECT_NE(ed->editState, 0);  // the box keeps the pointer on the map
    at(V(1.5f, 0.5f), 1);
    at(V(1.5f, 0.5f), 0);
    EXPECT_EQ(ed->editState, 0);
    EXPECT_EQ(ed->selectedPoints.size(), 2u);
    at(V(5, 1), 0, {LALT});
    at(V(5, 1), 1, {LALT});
    EXPECT_EQ(ed->selectedPoints.size(), 3u);
    at(V(5, 1), 0, {LALT});
    at(V(5, 1), 4, {LALT});
    EXPECT_EQ(ed->selectedPoints.size(), 2u);

    // Ctrl+drag moves the selection by the mouse's travel.
    at(V(0, 0), 0, {LCTRL});
    at(V(0, 0), 1, {LCTRL});
    EXPECT_EQ(ed->editState, 3);
    at(V(0, 2), 1, {LCTRL});
    at(V(0, 2), 0, {LCTRL});
    EXPECT_EQ(ed->editState, 0);
    EXPECT_EQ(ed->level.polygons[0].vertices[0], V(0, 2));
    EXPECT_EQ(ed->level.polygons[0].vertices[1], V(1, 2));

    // Box unselect, then Delete removes what is left selected.
    at(V(0.5f, 1.5f), 4);
    at(V(-0.5f, 2.5f), 4);
    at(V(-0.5f, 2.5f), 0);
    EXPECT_EQ(ed->selectedPoints.size(), 1u);
    at(V(0, 0), 0, {DEL});
    EXPECT_EQ(ed->level.polygons[0].vertices.size(), 3u);
    EXPECT_EQ(ed->level.polygons[0].vertices[0], V(0, 2));
    EXPECT_TRUE(ed->selectedPoints.empty());
}

// A point past the coordinate bound would make a level the loader refuses, so
// every edit keeps its points inside: a moved vertex, a new polygon, a placed
// point and a new object stop at the bound, and a moved selection stops as a
// whole, keeping its shape. The level then still saves.
TEST_F(EditorMouseTest, EditsKeepEveryPointInsideTheCoordinateBound) {
    const float M = QuibLimits::MAX_COORDINATE;
    addSquare(0);
    at(V(1.01f, 0.01f), 1);  // move: pick (1, 0)
    at(V(3e4f, -1e9f));
    EXPECT_EQ(ed->level.polygons[0].vertices[1], V(M, -M)) << "following the pointer";
    at(V(-1e38f, 2e4f), 1);
    EXPECT_EQ(ed->level.polygons[0].vertices[1], V(-M, M)) << "released";

    mode(ed->createVertexButton);
    at(V(2e4f, 5), 0);
    at(V(2e4f, 5), 1);  // a new polygon on empty space
    ASSERT_EQ(ed->level.polygons.size(), 2u);
    EXPECT_EQ(ed->level.polygons[1].vertices[0], V(M, 5));
    at(V(2e4f, -4e4f));  // the point being placed follows
    EXPECT_EQ(ed->level.polygons[1].vertices[1], V(M, -M));
    at(V(2e4f, -4e4f), 1);
    EXPECT_EQ(ed->level.polygons[1].vertices.size(), 3u);
    at(V(0, 0), 4);  // cancel the third

    mode(ed->createObjectButton);
    at(V(-1e6f, 1e6f), 1);
    EXPECT_EQ(ed->level.objects.back().x, -M);
    EXPECT_EQ(ed->level.objects.back().y, M);

    ed->level = QuibLevel();
    addSquare(M - 3);  // x from M-3 to M-2
    mode(ed->multiPointButton);
    at(V(M - 4, -1), 0);
    at(V(M - 4, -1), 1);
    at(V(M - 1, 2), 1);
    at(V(M - 1, 2), 0);
    ASSERT_EQ(ed->selectedPoints.size(), 4u);
    at(V(0, 0), 0, {LCTRL});
    at(V(0, 0), 1, {LCTRL});
    at(V(50, -M), 1, {LCTRL});  // 2 to the right edge, far past the bottom
    at(V(50, -M), 0, {LCTRL});
    EXPECT_EQ(ed->level.polygons[0].vertices,
              (std::vector<V>{{M - 1, -M}, {M, -M}, {M, -M + 1}, {M - 1, -M + 1}}));
    EXPECT_EQ(ed->level.limitProblem(), "");
}

// At the polygon and object bounds a new polygon or object is not added, and
// the designer is told why.
TEST_F(EditorMouseTest, NoPolygonOrObjectIsAddedPastItsBound) {
    ed->level.polygons.resize(QuibLimits::MAX_POLYGONS);
    mode(ed->createVertexButton);
    testing::internal::CaptureStdout();
    at(V(50, 50), 1);
    EXPECT_EQ(ed->level.polygons.size(), (size_t)QuibLimits::MAX_POLYGONS);
    EXPECT_EQ(ed->dialog, (int)Editor::DIALOG_INFO);
    ed->dialog = Editor::DIALOG_NONE;

    ed->level.objects.resize(QuibLimits::MAX_OBJECTS, QuibObject(1, 1, 2));
    mode(ed->createObjectButton);
    at(V(9, 9), 0);
    at(V(9, 9), 1);
    EXPECT_EQ(ed->level.objects.size(), (size_t)QuibLimits::MAX_OBJECTS);
    EXPECT_EQ(ed->dialog, (int)Editor::DIALOG_INFO);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("as many polygons as a level may have"), std::string::npos) << out;
    EXPECT_NE(out.find("as many objects as a level may have"), std::string::npos) << out;
}
