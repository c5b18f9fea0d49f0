// The file dialog, the list dialog, the polygon property page and the
// toolbar button, headless.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editorbutton.h"
#include "ktbutton.h"
#include "ktcheckbox.h"
#include "ktfileselect.h"
#include "ktobjectselect.h"
#include "ktpolygonproperties.h"
#include "ktslider.h"
#include "kttextedit.h"
#include "quibpolygon.h"
#include "temp_dir_test.h"

using namespace edtest;
using V = Qor::Vector2<float>;

namespace {
std::vector<std::string> names(const ktFileSelect& f) {
    std::vector<std::string> out;
    for (const auto& e : f.entries) out.push_back(e.name);
    return out;
}
void touch(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    if (f) fclose(f);
}
}  // namespace

// Each test works in a temporary directory of its own and drives one widget by hand: a simulated
// input frame, then an update, then a look at the widget's public state.
class DialogTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vw_editor_dlg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        frame({});
    }
    void TearDown() override {
        vwtest::removeTree(dir);
        EditorTest::TearDown();
    }
    // One input frame followed by one update, with the mouse in the coordinates of the widget's
    // parent. A click takes several steps: one with the button up, so that the press counts as
    // new, one with it down, and for push buttons another with it up.
    void step(ktWidget& w, V mouse, bool leftHeld, uint32_t ms = 16) {
        frame({}, leftHeld ? 1 : 0, ms);
        w.update(mouse);
    }
    // The centre of list row i of a dialog whose list area is given, in the
    // dialog's parent coordinates.
    static V row(const ktWidget& w, const float* area, int i) {
        // The area is x, y, width, height with y pointing up, so area[1] + area[3] is the top
        // edge. Rows are 20 high: the centre of row 0 lies 10 below the top and that of row 2 lies
        // 50 below. This holds for an unscrolled list.
        return w.position + V(area[0] + 20, area[1] + area[3] - (i + 0.5f) * 20);
    }
    std::string dir;
};

TEST(FileSelectPathsTest, RootsJoinsParentsAndPreviews) {
    EXPECT_TRUE(dirIsRoot("/"));
    EXPECT_TRUE(dirIsRoot("C:/"));
    EXPECT_TRUE(dirIsRoot("C:\\"));
    EXPECT_FALSE(dirIsRoot(""));
    EXPECT_FALSE(dirIsRoot("C:/Games"));
    EXPECT_EQ(addPath("C:/", "Maps"), "C:/Maps");
    EXPECT_EQ(addPath("C:/Games/lev", "Maps"), "C:/Games/lev/Maps");
    // Going up from a first-level directory keeps the root's slash, and a path without any
    // separator has no parent, which gives an empty string.
    struct Case {
        const char* in;
        const char* out;
    } ups[] = {{"C:/Games/lev", "C:/Games"}, {"C:/Games", "C:/"}, {"/home", "/"}, {"nothing", ""}, {"", ""}};
    for (const Case& c : ups) EXPECT_EQ(upOneLevel(c.in), c.out) << c.in;
    std::string p30(30, 'p');
    // Thirty characters are shown whole. With 31, the last 30 are kept behind the dots, so the end
    // of the path stays readable.
    EXPECT_EQ(getPathPreview(p30), p30);
    EXPECT_EQ(getPathPreview("q" + p30), "..." + p30);
}

TEST_F(DialogTest, ListingHidesDotEntriesAndSortsBackDirectoriesFiles) {
    for (const char* d : {"b", "A", "a", ".hidden"}) mkdir((dir + "/" + d).c_str(), 0755);
    for (const char* f : {"z", "B", ".secret"}) touch(dir + "/" + f);
    ktFileSelect f(nullptr, V(200, 100), V(600, 510));
    EXPECT_EQ(names(f), std::vector<std::string>{"Back"});  // the empty directory of construction
    f.setBaseDir(dir);
    // The file "B" comes after the directory "b": the kinds are grouped first and names are sorted
    // within each group.
    EXPECT_EQ(names(f), (std::vector<std::string>{"Back", "A", "a", "b", "B", "z"}));
    EXPECT_TRUE(f.entries[0].isBack);
    EXPECT_TRUE(f.entries[3].isDirectory);
    EXPECT_FALSE(f.entries[4].isDirectory);
    f.setBaseDir("/");
    EXPECT_TRUE(f.entries.empty() || !f.entries[0].isBack);
    f.setBaseDir(dir + "/does-not-exist");
    // A directory that can't be listed still offers "Back", so the user has a way out of it.
    EXPECT_EQ(names(f), std::vector<std::string>{"Back"});
}

TEST_F(DialogTest, ClicksSelectFilesIntoTheNameFieldAndDoubleClicksWalk) {
    mkdir((dir + "/Maps").c_str(), 0755);
    touch(dir + "/Maps/inner.quib");
    touch(dir + "/level.quib");
    ktFileSelect f(nullptr, V(200, 100), V(600, 510));
    f.setBaseDir(dir);
    ASSERT_EQ(names(f), (std::vector<std::string>{"Back", "Maps", "level.quib"}));

    // A single click on a directory selects it and leaves the field alone.
    step(f, row(f, f.listArea, 1), false);
    step(f, row(f, f.listArea, 1), true);
    EXPECT_EQ(f.selectedIndex, 1);
    EXPECT_EQ(f.nameField->text, "");
    // A single click on a file fills the field.
    step(f, row(f, f.listArea, 2), false);
    step(f, row(f, f.listArea, 2), true);
    EXPECT_EQ(f.selectedIndex, 2);
    EXPECT_EQ(f.nameField->text, "level.quib");
    // Double-click the directory: the first press only selects it.
    step(f, row(f, f.listArea, 1), false);
    step(f, row(f, f.listArea, 1), true);
    step(f, row(f, f.listArea, 1), false);
    step(f, row(f, f.listArea, 1), true);
    EXPECT_EQ(f.currentDir, dir + "/Maps");
    // Entering a directory drops the selection. Otherwise the next press on row 1, now
    // "inner.quib", would count as the second press on a selected row and accept the file at once.
    EXPECT_EQ(f.selectedIndex, -1);
    EXPECT_EQ(names(f), (std::vector<std::string>{"Back", "inner.quib"}));
    // Double-click the file: accepted.
    step(f, row(f, f.listArea, 1), false);
    step(f, row(f, f.listArea, 1), true);
    step(f, row(f, f.listArea, 1), false);
    step(f, row(f, f.listArea, 1), true);
    EXPECT_EQ(f.result, 1);
    EXPECT_FALSE(f.visible);
    EXPECT_EQ(f.nameField->text, "inner.quib");
    // "Back" leads up again.
    f.visible = true;
    step(f, row(f, f.listArea, 0), false);
    step(f, row(f, f.listArea, 0), true);
    step(f, row(f, f.listArea, 0), false);
    step(f, row(f, f.listArea, 0), true);
    EXPECT_EQ(f.currentDir, dir);
}

TEST_F(DialogTest, ScrollBarCountsPositionsBeyondTheVisibleRows) {
    for (int i = 0; i < 29; ++i) touch(dir + "/f" + std::to_string(100 + i));
    ktFileSelect f(nullptr, V(200, 100), V(600, 275));  // list 180 high: 9 rows of 20
    f.setBaseDir(dir);
    ASSERT_EQ(f.entries.size(), 30u);
    step(f, V(0, 0), false);
    // With 30 entries and 9 visible rows the first visible row can be 0 to 21, which makes 22
    // positions.
    EXPECT_EQ(f.slider->count, 30 - 9 + 1);
}

TEST_F(DialogTest, FileDialogOkAndCancelReportAFrameLater) {
    ktFileSelect f(nullptr, V(200, 100), V(600, 510));
    EXPECT_EQ(f.okButton->position, V(440, 10));
    EXPECT_EQ(f.cancelButton->position, V(520, 10));
    EXPECT_EQ(f.nameField->size, V(420, 30));
    // The dialog's corner plus a point in the Cancel button: the button starts at (520, 10), so
    // (555, 25) is 35 and 15 inside it. The press alone leaves result at 0; the next step sets 2.
    V cancel(200 + 555, 125);
    step(f, cancel, true);
    EXPECT_EQ(f.result, 0);
    step(f, cancel, false);
    EXPECT_EQ(f.result, 2);
    EXPECT_FALSE(f.visible);
}

TEST_F(DialogTest, ListSelectsOnPressAndClosesOnADoubleClickOfTheSelection) {
    ktObjectSelect l(nullptr, V(500, 100), V(400, 540));
    EXPECT_EQ(l.slider->position, V(350, 70));
    EXPECT_EQ(l.slider->size, V(30, 450));
    for (const char* s : {"one", "two", "three"}) l.items.push_back(s);
    step(l, V(0, 0), false);
    EXPECT_EQ(l.slider->count, 1);  // everything fits
    step(l, row(l, l.listArea, 2), true);
    EXPECT_EQ(l.selectedIndex, 2);
    EXPECT_TRUE(l.visible);
    step(l, row(l, l.listArea, 1), false);
    // This press comes soon after the one on row 2. Two quick presses on different rows must not
    // count as a double click.
    step(l, row(l, l.listArea, 1), true, 100);  // first press on another row: selects it
    EXPECT_EQ(l.selectedIndex, 1);
    EXPECT_TRUE(l.visible);
    step(l, row(l, l.listArea, 1), false);
    step(l, row(l, l.listArea, 1), true, 100);
    EXPECT_FALSE(l.visible);
    EXPECT_EQ(l.selectedIndex, 1);
}

TEST_F(DialogTest, PolygonPageShowsAndWritesTextureAndAttachFlag) {
    ktPolygonProperties page(nullptr, V(500, 200), V(400, 410));
    EXPECT_EQ(page.canAttachBox->position, V(20, 310));
    EXPECT_EQ(page.setTextureButton->position, V(20, 260));
    EXPECT_EQ(page.closeButton->position, V(320, 10));
    QuibPolygon p;
    p.texture = 9;
    // The check box stands for bit 1. Bit 4 has no control on this page and must come through
    // Close unchanged.
    p.properties = 1 | 4;
    page.setPolygon(&p);
    EXPECT_TRUE(page.canAttachBox->checked);
    EXPECT_STREQ(ktPolygonProperties::textureNames[page.textureList->selectedIndex], "Gold Bricks");

    V setTexture(500 + 95, 200 + 275);
    step(page, setTexture, false);
    EXPECT_TRUE(page.canAttachBox->visible);
    EXPECT_FALSE(page.textureList->visible);
    step(page, setTexture, true);
    step(page, setTexture, false);
    EXPECT_EQ(page.mode, 1);
    EXPECT_TRUE(page.textureList->visible);
    EXPECT_FALSE(page.closeButton->visible);
    // Choose "Dirt" (row 12) and close the list.
    page.textureList->selectedIndex = 12;
    // The list's Close lies at the same screen point as the page's own Close, used further down.
    // The page hides its button while the list is open, so one click can't close both.
    V listClose(500 + 355, 200 + 25);
    step(page, listClose, true);
    step(page, listClose, false);
    EXPECT_FALSE(page.textureList->visible);
    EXPECT_EQ(page.mode, 1);  // noticed in the next update
    step(page, V(0, 0), false);
    EXPECT_EQ(page.mode, 0);
    // The page's Close returns one update after the mode does, two after the list has closed, so
    // the click that closed the list can't reach it.
    EXPECT_FALSE(page.closeButton->visible);
    step(page, V(0, 0), false);
    EXPECT_TRUE(page.closeButton->visible);
    // Untick "Can attach", then the page's Close writes both.
    V box(500 + 40, 200 + 325);
    step(page, box, true);
    EXPECT_FALSE(page.canAttachBox->checked);
    EXPECT_EQ(p.texture, 9);  // nothing written before Close
    V close(500 + 355, 200 + 25);
    // The button is still held from the click on the box, so it has to come up before a new press
    // can count.
    step(page, close, false);
    step(page, close, true);
    step(page, close, false);
    EXPECT_FALSE(page.visible);
    EXPECT_EQ(p.texture, 12);
    EXPECT_FALSE(p.hasProperty(1));
    EXPECT_TRUE(p.hasProperty(4));
}

TEST_F(DialogTest, ToolbarButtonHitTestIsTheRectangleShrunkBy2) {
    Button b(V(0, 0), V(160, 30), "Save");
    // For a 160 by 30 button at the origin the active area runs from 2 to 158 in x and from 2 to
    // 28 in y, edges included. The cases take the last point inside and the first outside on each
    // side.
    struct Case {
        float x, y;
        bool clicks;
    } cases[] = {{2, 15, true}, {1, 15, false}, {158, 15, true}, {159, 15, false},
                 {80, 2, true}, {80, 1, false}, {80, 28, true},  {80, 29, false}};
    for (const Case& c : cases) {
        pointAt(c.x, c.y);
        int x, y;
        get_mouse_pos(&x, &y);
        ASSERT_EQ(x, (int)c.x);
        ASSERT_EQ(y, (int)c.y);
        frame({}, 0);
        frame({}, 1);
        EXPECT_EQ(b.update(), c.clicks) << c.x << "," << c.y;
        frame({}, 1);
        EXPECT_FALSE(b.update());  // held
    }
    // Narrower than 4 units nothing lies inside the shrunk rectangle.
    Button tiny(V(0, 0), V(3, 30), "");
    EXPECT_EQ(tiny.captionPosition.x, 1.5f);  // an empty caption sits at the centre
    // Shrinking a width of 3 by 2 on both sides puts the left edge at 2 and the right edge at 1.
    // Neither of these points satisfies both limits.
    for (float x : {1.0f, 2.0f}) {
        pointAt(x, 15);
        frame({}, 0);
        frame({}, 1);
        EXPECT_FALSE(tiny.update());
    }
}
