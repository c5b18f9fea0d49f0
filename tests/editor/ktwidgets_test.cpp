// The widget tree and its controls, headless (drawing calls go nowhere).
#include <memory>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "ktbasicdialog.h"
#include "ktbutton.h"
#include "ktcheckbox.h"
#include "ktpullmenu.h"
#include "ktslider.h"
#include "kttextbox.h"
#include "kttextedit.h"

using namespace edtest;
using V = Qor::Vector2<float>;

namespace {
// Records the local mouse it was given and counts its destruction.
struct Probe : ktWidget {
    Probe(ktWidget* parent, V pos, V size, int* deaths = nullptr)
        : ktWidget(parent, pos, size), deaths(deaths) {}
    ~Probe() override {
        if (deaths) ++*deaths;
    }
    void onUpdate(const V& m) override {
        seen.push_back(m);
        if (hideSelf) visible = false;
    }
    std::vector<V> seen;
    bool hideSelf = false;
    int* deaths;
};
}  // namespace

class WidgetTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // An idle frame first gives the poller a snapshot with nothing held, so that a button
        // going down later counts as a new press.
        frame({});
    }
    // A frame with the left button in this state, then the widget's update.
    void step(ktWidget& w, V mouse, bool leftHeld, uint32_t ms = 16) {
        frame({}, leftHeld ? 1 : 0, ms);
        w.update(mouse);
    }
};

TEST_F(WidgetTest, TreePassesEachWidgetItsLocalMouse) {
    Probe root(nullptr, V(300, 300), V(200, 200));
    Probe* child = new Probe(&root, V(10, 50), V(50, 50));
    // Each level takes off its own corner: 315 - 300 and 360 - 300 give the root (15, 60), and
    // taking off the child's (10, 50) leaves (5, 10).
    root.update(V(315, 360));
    ASSERT_EQ(root.seen.size(), 1u);
    EXPECT_EQ(root.seen[0], V(15, 60));
    ASSERT_EQ(child->seen.size(), 1u);
    EXPECT_EQ(child->seen[0], V(5, 10));
}

TEST_F(WidgetTest, HiddenRootRunsNothingAndSelfHiddenWidgetLetsChildrenRunOnce) {
    Probe root(nullptr, V(0, 0), V(10, 10));
    Probe* child = new Probe(&root, V(0, 0), V(5, 5));
    root.visible = false;
    root.update(V(1, 1));
    EXPECT_TRUE(root.seen.empty());
    EXPECT_TRUE(child->seen.empty());
    root.visible = true;
    root.hideSelf = true;
    // The child still runs in the pass in which the root hides itself. The second pass finds the
    // root hidden and stops, so both counts stay at 1.
    root.update(V(1, 1));
    root.update(V(1, 1));
    EXPECT_EQ(root.seen.size(), 1u);
    EXPECT_EQ(child->seen.size(), 1u);
}

TEST_F(WidgetTest, HideChildrenTouchesOnlyDirectChildrenAndTreesDieOnce) {
    int deaths = 0;
    {
        Probe root(nullptr, V(0, 0), V(10, 10), &deaths);
        Probe* a = new Probe(&root, V(0, 0), V(5, 5), &deaths);
        Probe* b = new Probe(a, V(0, 0), V(5, 5), &deaths);
        // Hidden on its own one level further down, b shows that showChildren does not reach
        // grandchildren, as c does for hideChildren.
        b->visible = false;
        Probe* c = new Probe(a, V(0, 0), V(5, 5), &deaths);
        root.hideChildren();
        EXPECT_FALSE(a->visible);
        EXPECT_TRUE(c->visible);
        root.showChildren();
        EXPECT_TRUE(a->visible);
        EXPECT_FALSE(b->visible);
    }
    // The test deletes none of the three heap probes: the root takes its whole tree with it, and a
    // leaked probe would leave the count below 4.
    EXPECT_EQ(deaths, 4);
}

TEST_F(WidgetTest, AdjustAndSetCornerLayOutAgainMoveDoesNot) {
    struct Counting : ktWidget {
        Counting() : ktWidget(nullptr) {}
        void onResize() override { ++resizes; }
        int resizes = 0;
    } w;
    w.adjust(V(1, 2), V(3, 4));
    w.setCorner(V(5, 6));
    w.move(V(1, 1));
    EXPECT_EQ(w.resizes, 2);
    EXPECT_EQ(w.position, V(6, 7));
    EXPECT_EQ(w.size, V(3, 4));
}

TEST_F(WidgetTest, ButtonClicksOnlyOnAPressStrictlyInside) {
    ktButton b(nullptr, V(0, 0), V(100, 30), "Ok");
    struct Case {
        V at;
        bool clicks;
    } cases[] = {
        {V(50, 15), true}, {V(0, 15), false}, {V(100, 15), false}, {V(50, 0), false}, {V(50, 30), false}};
    for (const Case& c : cases) {
        // A click needs a change from up to down. Without this released frame the button would
        // still be held from the case before.
        step(b, c.at, false);
        step(b, c.at, true);
        EXPECT_EQ(b.clicked, c.clicks) << c.at.x << "," << c.at.y;
        step(b, c.at, true);  // held: no second click
        EXPECT_FALSE(b.clicked);
    }
    // Pressed outside, dragged in: no click.
    step(b, V(200, 15), false);
    step(b, V(200, 15), true);
    // The press fell in the frame with the mouse outside; here the button is merely held, which is
    // no press.
    step(b, V(50, 15), true);
    EXPECT_FALSE(b.clicked);
    EXPECT_EQ(b.captionPos, V(50 - 10, 15 - 10));
}

TEST_F(WidgetTest, CheckboxTogglesOnEveryPressAndCentresItsCaptionRightOfTheSquare) {
    ktCheckbox c(nullptr, V(0, 0), V(150, 30), "Can attach");
    for (bool want : {true, false, true}) {
        step(c, V(10, 10), false);
        step(c, V(10, 10), true);
        EXPECT_EQ(c.checked, want);
    }
    // The square is as wide as the box is high, 30, and the middle of the remaining 120 lies 60
    // further on. The caption is 9 * 10 + 5 = 95 wide, so x is 42.5.
    EXPECT_EQ(c.captionPos.x, 30 + 60 - 95 / 2.0f);  // "Can attach": nine glyphs and a space
}

TEST_F(WidgetTest, SliderWithOnePositionStaysAtTop) {
    ktSlider s(nullptr, V(0, 0), V(30, 300));
    s.count = 1;
    step(s, V(15, 15), true);
    step(s, V(15, 150), true, 200);
    EXPECT_EQ(s.scrollPos, 0);
}

TEST_F(WidgetTest, SliderDownArrowStepsAtThePressAndAbout10TimesASecond) {
    ktSlider s(nullptr, V(0, 0), V(30, 300));
    s.count = 10;
    step(s, V(15, 15), false, 200);
    step(s, V(15, 15), true, 1);  // more than 100 ms since the last tick: steps at once
    EXPECT_EQ(s.scrollPos, 1);
    step(s, V(15, 15), true, 50);
    EXPECT_EQ(s.scrollPos, 1);
    // Each frame of 101 ms is long enough for one step. Twelve steps from 1 would reach 13, but
    // the position stops at count - 1 = 9.
    for (int i = 0; i < 12; ++i) step(s, V(15, 15), true, 101);
    EXPECT_EQ(s.scrollPos, 9);
}

TEST_F(WidgetTest, SliderDragMapsTheTrackAndClampsAtBothEnds) {
    ktSlider s(nullptr, V(0, 0), V(30, 300));
    s.count = 2;
    step(s, V(15, 250), true);  // between the arrows, above the top thumb centre (255)
    EXPECT_EQ(s.scrollPos, 0);
    // The button has been down since the first step, so the drag goes on without a new press. Here
    // (40 - 255) / (45 - 255) is about 1.02, which ends at the last position, 1.
    step(s, V(15, 40), true);  // below the bottom centre (45)
    EXPECT_EQ(s.scrollPos, 1);
    s.count = 10;
    step(s, V(15, 150), true);
    // Halfway between the centres 255 and 45 gives 9 * 0.5 = 4.5, and the cast cuts it to 4.
    EXPECT_EQ(s.scrollPos, (int)(9 * (150 - 255) / (45.0f - 255)));
}

TEST_F(WidgetTest, TextBoxWrapsAtSpacesFromIndexTenOtherwiseCutsHard) {
    ktTextBox box(nullptr);
    box.adjust(V(0, 0), V(485, 100));  // 48 glyphs of 10 fit (480 + the inset of 5)
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {std::string(48, 'x'), {std::string(48, 'x')}},
        {std::string(60, 'x'), {std::string(48, 'x'), std::string(12, 'x')}},
        {"ab\n\ncd", {"ab", "", "cd"}},
        {"ab\n", {"ab"}},
        {"\n", {""}},
        {"a " + std::string(60, 'y'), {"a " + std::string(46, 'y'), std::string(14, 'y')}},
        {std::string(12, 'w') + " " + std::string(60, 'z'),
         {std::string(12, 'w'), std::string(60, 'z').substr(0, 48), std::string(12, 'z')}},
    };
    // A space at index 1 comes too early to break at, so "a " and 46 letters (10 + 5 + 460 = 475)
    // fill the line. The space at index 12 is used as the break and dropped. A newline only ends
    // its line: "ab\n" gives no second, empty line, while "\n" alone gives one empty line.
    for (const Case& c : cases) {
        box.setText(c.text);
        EXPECT_EQ(box.lines, c.lines) << c.text;
    }
    box.setText(std::string(60, 'x'));
    // All 60 glyphs would fit on one line at this width, but the wrapping is done in setText and
    // adjust keeps its result.
    box.adjust(V(0, 0), V(1000, 100));
    EXPECT_EQ(box.lines.size(), 2u);  // not wrapped again
}

// A line takes at least one glyph even if that is too wide; otherwise the wrapping would never get
// past it.
TEST_F(WidgetTest, TextBoxNarrowerThanOneGlyphStillEnds) { EXPECT_EQ(wrapText("abc", 5).size(), 3u); }

TEST_F(WidgetTest, TextEditTakesKeysInCodeOrderWithShiftAndAWidthLimit) {
    ktTextEdit e(nullptr);
    e.adjust(V(0, 0), V(58, 30));  // adv + 3 <= 53: five glyphs
    frame({});
    // Both keys go down between the same two polls, so their real order is unknown and the lower
    // code goes first.
    frame({'b', 'a'});
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "ab");
    frame({LSHIFT});
    frame({LSHIFT, '1'});
    e.update(V(0, 0));
    frame({LSHIFT, '`'});
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "ab!`");
    frame({LSHIFT, 'c'});
    e.update(V(0, 0));
    // The field already holds five glyphs; a sixth would need 60 + 3, more than 53, so the key is
    // dropped.
    frame({'d'});
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "ab!`C");
    e.setText("longer than the field");
    frame({'q'});
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "longer than the field");
    EXPECT_EQ(ktTextEdit::shift('a'), 'A');
    EXPECT_EQ(ktTextEdit::shift('/'), '?');
    EXPECT_EQ(ktTextEdit::shift('\''), '"');
}

// A file name typed in 40 ms taps while the editor draws 150 ms frames: every
// letter once, in order, shifted as Shift was when it went down.
TEST_F(WidgetTest, TextEditTakesQuickTapsWholeAndInOrder) {
    for (const char* typed : {"quicktype", "Level2", "llama"}) {
        SCOPED_TRACE(typed);
        ktTextEdit e(nullptr);
        e.adjust(V(0, 0), V(400, 30));
        // Several keys can go down and up within one 150 ms frame, so they have to come from the
        // latched presses, not from comparing two snapshots. "llama" begins with the same key
        // twice, and both must count.
        playTaps(vwtest::typing(typed, 10, 40, 40), 150, [&] {
            poll_sdl();
            e.update(V(0, 0));
        });
        EXPECT_EQ(typed, e.text);
    }
}

// Corrections typed as quickly: Backspace takes off the character it came
// after, however many keys share its frame.
TEST_F(WidgetTest, TextEditTakesBackspaceInTheOrderTyped) {
    const struct {
        const char* typed;  // '\b' is Backspace
        const char* text;
        int frameMs;
    } cases[] = {{"ab\bc", "ac", 150},
                 {"ab\bc", "ac", 16},
                 {"ab\bc", "ac", 2},
                 {"abc\b\bd", "ad", 150},
                 {"\bxy\b", "x", 150}};
    // At 2 ms a frame a key stays down over several frames and must still act once; at 150 ms
    // several keys share a frame. The first Backspace of "\bxy\b" meets an empty field and removes
    // nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.frameMs) + " ms a frame");
        ktTextEdit e(nullptr);
        e.adjust(V(0, 0), V(400, 30));
        playTaps(vwtest::typing(c.typed, 10, 20, 10), c.frameMs, [&] {
            poll_sdl();
            e.update(V(0, 0));
        });
        EXPECT_EQ(c.text, e.text);
    }
}

TEST_F(WidgetTest, HeldBackspaceDeletesAtThePressThenEvery200Ms) {
    ktTextEdit e(nullptr);
    e.adjust(V(0, 0), V(400, 30));
    e.setText("abcdef");
    frame({});
    e.update(V(0, 0));
    frame({BKSP});
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "abcde");
    frame({BKSP}, 0, 150);
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "abcde");
    // Now 150 + 60 = 210 ms have passed since the press, enough for the first repeat.
    frame({BKSP}, 0, 60);
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "abcd");
    e.setText("");
    frame({});
    frame({BKSP});
    e.update(V(0, 0));
    EXPECT_EQ(e.text, "");
}

TEST_F(WidgetTest, CaretBlinksWithoutTouchingTheText) {
    ktTextEdit e(nullptr);
    e.setText("x");
    frame({}, 0, 601);
    e.update(V(0, 0));
    EXPECT_TRUE(e.caretVisible);
    frame({}, 0, 601);
    e.update(V(0, 0));
    EXPECT_FALSE(e.caretVisible);
    EXPECT_EQ(e.text, "x");
}

TEST_F(WidgetTest, MessageDialogReportsOneFrameAfterThePressAndHidesItself) {
    ktBasicDialog d(nullptr, V(300, 300), V(500, 300));
    d.setButtons(1);
    EXPECT_EQ(d.okButton->position, V(130, 10));
    EXPECT_EQ(d.cancelButton->position, V(270, 10));
    EXPECT_EQ(d.textBox->size, V(480, 240));
    // This is a point inside Cancel: the dialog's corner plus the button's gives (570, 310), and
    // (50, 15) more.
    V cancel(620, 325);
    step(d, cancel, false);
    // The press only sets the button's clicked; the dialog turns it into a result at its next
    // update.
    step(d, cancel, true);
    EXPECT_EQ(d.result, 0);
    EXPECT_TRUE(d.visible);
    step(d, cancel, false);
    EXPECT_EQ(d.result, 2);
    EXPECT_FALSE(d.visible);
    EXPECT_FALSE(d.cancelButton->clicked);  // ran once more after the close

    d.visible = true;
    step(d, V(0, 0), false);
    EXPECT_EQ(d.result, 0);
    d.setButtons(0);
    EXPECT_FALSE(d.cancelButton->visible);
    EXPECT_EQ(d.okButton->position, V(200, 10));
    d.setButtons(2);
    EXPECT_FALSE(d.okButton->visible);
    EXPECT_FALSE(d.cancelButton->visible);
}

TEST_F(WidgetTest, PullMenuDiamondSitsHalfItsHeightFromTheRightAndIgnoresPresses) {
    ktPullMenu m(nullptr, V(0, 0), V(200, 30));
    V d[4];
    // The centre is half the height, 15, from the right edge, at (185, 15). The corners lie 10
    // away from it, in the order right, top, left, bottom.
    m.diamond(d);
    EXPECT_EQ(d[0], V(195, 15));
    EXPECT_EQ(d[1], V(185, 25));
    EXPECT_EQ(d[2], V(175, 15));
    EXPECT_EQ(d[3], V(185, 5));
    step(m, V(100, 15), true);
    EXPECT_TRUE(m.visible);
}
