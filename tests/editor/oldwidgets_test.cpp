// The older message box and the themed widget set, headless.
#include <vector>

#include "editor_fixture.h"
#include "editorbutton.h"
#include "editortextbox.h"
#include "kt2button.h"
#include "kt2theme.h"
#include "kt2widget.h"
#include "quibdialogbox.h"

using namespace edtest;
using V = Qor::Vector2<float>;

class OldWidgetsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        frame({});
    }
};

TEST_F(OldWidgetsTest, TextBoxWrapsLikeTheWidgetTextBox) {
    TextBox box(V(0, 0), V(103, 50), "");  // ten glyphs per line
    box.setText("a bcdefghijklmnop");
    // The space at index 1 is too early to break at, so the line is cut hard: 10 + 5 + 8 * 10 =
    // 95, and another letter would not fit into 103.
    EXPECT_EQ(box.lines, (std::vector<std::string>{"a bcdefghi", "jklmnop"}));
    box.setText("\nx");
    EXPECT_EQ(box.lines, (std::vector<std::string>{"", "x"}));
    box.setText(std::string(25, 'q'));
    EXPECT_EQ(box.lines.size(), 3u);
}

TEST_F(OldWidgetsTest, DialogBoxReactsInTheSameFrameAndThenStaysQuiet) {
    QuibDialogBox box(V(300, 300), V(500, 300));
    EXPECT_EQ(box.textBox->position, V(310, 350));
    EXPECT_EQ(box.textBox->size, V(480, 240));
    box.setButtons(1);
    ASSERT_TRUE(box.okButton && box.cancelButton);
    EXPECT_EQ(box.okButton->position, V(430, 310));
    EXPECT_EQ(box.cancelButton->position, V(570, 310));
    // A point inside Ok, whose corner is (430, 310): this box places its parts in screen
    // coordinates. draw takes no mouse argument, so the pointer has to be set in the scripted
    // input before the frame.
    pointAt(480, 325);
    frame({}, 1);
    box.draw();
    EXPECT_FALSE(box.visible);
    EXPECT_EQ(box.result, 1);
    pointAt(620, 325);
    // The release makes the next frame a real press, this time over Cancel; only the hidden state
    // keeps the result from becoming 2.
    frame({}, 0);
    frame({}, 1);
    box.draw();  // hidden: no button reacts
    EXPECT_EQ(box.result, 1);

    box.setButtons(0);
    EXPECT_EQ(box.cancelButton, nullptr);
    EXPECT_EQ(box.okButton->position, V(500, 310));
    // With 5 neither button exists and both pointers are null, so code using them has to check
    // first.
    box.setButtons(5);
    EXPECT_EQ(box.okButton, nullptr);
    EXPECT_EQ(box.cancelButton, nullptr);
}

namespace {
// Answers each event as it was told to, and notes in a log shared with the other takers that it
// was asked. The log is borrowed and must outlive it.
struct Taker : KT2::Widget {
    Taker(bool takes, std::vector<int>* log, int id) : takes(takes), log(log), id(id) {}
    bool mouseEvent(int, const V& p) override {
        log->push_back(id);
        seen = p;
        return takes;
    }
    bool takes;
    std::vector<int>* log;
    int id;
    V seen;
};
}  // namespace

TEST_F(OldWidgetsTest, EventsGoToTheLastAddedDeepestWidgetFirst) {
    std::vector<int> log;
    Taker root(true, &log, 0), a(false, &log, 1), b(true, &log, 2), bChild(false, &log, 3);
    root.rect.x = 10;
    root.rect.y = 20;
    root.children = {&a, &b};
    b.children = {&bChild};
    // b was added last, so its branch goes first: bChild (3) declines, b (2) takes the event and
    // the search ends there. b sees (1, 1) plus the root's corner (10, 20).
    EXPECT_TRUE(root.propagateMouseEvent(0, V(1, 1)));
    EXPECT_EQ(log, (std::vector<int>{3, 2}));  // root and a are never asked
    EXPECT_EQ(b.seen, V(11, 21));

    KT2::Widget plain, child, grandchild;
    plain.children = {&child};
    child.children = {&grandchild};
    EXPECT_TRUE(plain.propagateMouseEvent(1, V(0, 0)));
}

TEST_F(OldWidgetsTest, ButtonRecordsTypeZeroOnceAndTakesEveryEvent) {
    KT2::Button b(0, 0, 100, 30, "Go");
    EXPECT_TRUE(b.mouseEvent(1, V(0, 0)));
    EXPECT_FALSE(b.isClicked());
    EXPECT_TRUE(b.propagateMouseEvent(0, V(0, 0)));
    // isClicked clears the click as it reports it, so the second call answers false. The type 1
    // event above was taken too, but left no click.
    EXPECT_TRUE(b.isClicked());
    EXPECT_FALSE(b.isClicked());
    EXPECT_EQ(b.captionPosition, V(50 - 10, 15 - 10));
}

TEST_F(OldWidgetsTest, SpawnEventsOnlyWhileTheLeftButtonIsHeld) {
    KT2::Button b(0, 0, 100, 30, "Go");
    EXPECT_FALSE(b.spawnEvents());
    EXPECT_FALSE(b.isClicked());
    input->currentState[Qor::Input::MOUSE_LEFT] = 1;
    EXPECT_TRUE(b.spawnEvents());
    EXPECT_TRUE(b.isClicked());
}

TEST_F(OldWidgetsTest, DefaultThemeElementsAndTheirInsetQuads) {
    KT2::Theme theme;
    KT2::makeDefaultTheme(&theme);
    EXPECT_EQ(KT2::Widget::defaultTheme, &theme);
    EXPECT_EQ(theme.elements[KT2::Theme::TOP].x, 17);
    EXPECT_EQ(theme.elements[KT2::Theme::TOP].y, 34);
    EXPECT_EQ(theme.elements[KT2::Theme::BOTTOM_RIGHT].x, 34);
    EXPECT_EQ(theme.elements[KT2::Theme::BOTTOM_RIGHT].y, 0);
    KT2::Widget w;
    EXPECT_EQ(w.theme, &theme);
    Qor::VertexUVs q[4];
    // A height of -1 selects the element's own 16. The texture coordinates lie half a texel inside
    // the element, from 17 + 0.5 to 17 + 16 - 0.5, which keeps linear filtering from blending in
    // its neighbours.
    w.elementQuad(5, 6, 40, -1, KT2::Theme::TOP, q);
    EXPECT_EQ(q[0].position.x, 5);
    EXPECT_EQ(q[2].position.x, 45);
    EXPECT_EQ(q[2].position.y, 6 + 16);  // own height
    EXPECT_FLOAT_EQ(q[0].uv.x, 17.5f / 256);
    EXPECT_FLOAT_EQ(q[2].uv.x, 32.5f / 256);
    EXPECT_FLOAT_EQ(q[0].uv.y, 34.5f / 256);
    EXPECT_FLOAT_EQ(q[1].uv.y, 49.5f / 256);
    // A frame 32 wide gives its top edge a length of 0: drawn 16 wide.
    w.elementQuad(16, 0, 32 - 32, -1, KT2::Theme::TOP, q);
    EXPECT_EQ(q[2].position.x - q[0].position.x, 16);
    // The theme is a local of this test, so the static pointer would dangle in later tests if it
    // were left set.
    KT2::Widget::defaultTheme = nullptr;

    KT2::Rectangle r;
    r.w = r.h = 10;
    EXPECT_TRUE(r.pointInside(5, 5));
    EXPECT_FALSE(r.pointInside(0, 5));
    EXPECT_FALSE(r.pointInside(5, 10));
}
