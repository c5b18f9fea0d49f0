// The menu list's logic without a window: rows and ids, navigation from
// injected key state, choosing, the input delay, scroll targets, the glide of
// the drawn cursor and scroll, and the fade of rows.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shipmenu.h"
#include "widget_fixture.h"

using widgettest::HeadlessDevice;
using widgettest::ResourcesScope;

namespace {

std::vector<std::pair<int, float>> sounds;

void recordSound(int id, float volume) { sounds.emplace_back(id, volume); }

class ShipMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        sounds.clear();
        savedSound = ShipMenu::playSound;
        ShipMenu::playSound = recordSound;
    }
    void TearDown() override { ShipMenu::playSound = savedSound; }

    // One frame in which `keys` go down, then a frame in which they come up.
    int tap(ShipMenu& menu, std::initializer_list<int> keys, float dt = 1.0f / 60) {
        headless.keys->frame(keys);
        int chosen = menu.update(dt);
        headless.keys->frame({});
        return chosen;
    }

    static ShipMenu menuOf(int rows) {
        ShipMenu m;
        for (int i = 0; i < rows; ++i) m.addMenuItem("Item", ShipMenu::INDEX_ID, Qor::Vector3(1, 1, 1));
        return m;
    }

    HeadlessDevice headless;
    ResourcesScope resources{1};  // basic font: line height 20, so rows are 30 high
    void (*savedSound)(int, float) = nullptr;
};

}  // namespace

TEST_F(ShipMenuTest, StartsWithItsDefaults) {
    ShipMenu m;
    EXPECT_EQ(globalResources()->basicFont.get(), m.font);
    EXPECT_EQ(0, m.selection);
    EXPECT_TRUE(m.snapToSelection);
    EXPECT_EQ(1, m.alpha);
    EXPECT_EQ(7, m.visibleRows);
    EXPECT_EQ(998, m.fadeStart);
    EXPECT_EQ(999, m.fadeEnd);
    EXPECT_EQ(MENU_BLUE, m.titleColor);
    EXPECT_EQ(1.5f, fontScale);
}

TEST_F(ShipMenuTest, RowsAndTheirIds) {
    ShipMenu m;
    m.addMenuItem("Play", ShipMenu::INDEX_ID, Qor::Vector3(1, 1, 1));
    m.addMenuItem("Options", 42, Qor::Vector3(1, 1, 1));
    m.addMenuItem("Exit", ShipMenu::INDEX_ID, Qor::Vector3(1, 0, 0));
    m.insertItemAfter(42, "Credits", ShipMenu::INDEX_ID, Qor::Vector3(0, 1, 0));
    m.insertItemAfter(0, "Continue", 7, Qor::Vector3(0, 1, 0));
    ASSERT_EQ(5u, m.items.size());
    const char* texts[] = {"Play", "Continue", "Options", "Credits", "Exit"};
    const int ids[] = {0, 7, 42, 3, 2};  // Credits: the row count before it came
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i], m.items[i].text);
        EXPECT_EQ(ids[i], m.items[i].id) << i;
    }
    m.insertItemAfter(1234, "Nowhere", 1, Qor::Vector3(1, 1, 1));
    EXPECT_EQ(5u, m.items.size());
    EXPECT_EQ(4 * 70 + 30, m.getHeight());
}

TEST_F(ShipMenuTest, UpAndDownMoveAndWrap) {
    struct Case {
        int rows, from;
        std::initializer_list<int> keys;
        int to, moveSounds;
    } cases[] = {
        {3, 0, {KEY_DOWN}, 1, 1},
        {3, 2, {KEY_DOWN}, 0, 1},  // wraps at the bottom
        {3, 0, {KEY_UP}, 2, 1},    // and at the top
        {3, 1, {KEY_UP}, 0, 1},
        {3, 1, {KEY_UP, KEY_DOWN}, 1, 2},  // both act in one frame
        {1, 0, {KEY_DOWN}, 0, 1},
        {3, 1, {}, 1, 0},
    };
    for (const Case& c : cases) {
        ShipMenu m = menuOf(c.rows);
        m.selection = c.from;
        sounds.clear();
        EXPECT_EQ(-1, tap(m, c.keys));
        EXPECT_EQ(c.to, m.selection) << c.rows << " rows from " << c.from;
        EXPECT_EQ((size_t)c.moveSounds, sounds.size()) << c.rows << " rows from " << c.from;
        for (auto& s : sounds) EXPECT_EQ(std::make_pair(0, 1.0f), s);
    }
}

TEST_F(ShipMenuTest, ReturnChoosesEnabledRowsOnly) {
    ShipMenu m;
    m.addMenuItem("Resume", 10, Qor::Vector3(1, 1, 1));
    m.addMenuItem("Continue", 11, Qor::Vector3(1, 1, 1));
    m.addMenuItem("Quit", ShipMenu::INDEX_ID, Qor::Vector3(1, 1, 1));
    m.disabled.insert(1);

    EXPECT_EQ(10, tap(m, {KEY_RETURN}));
    ASSERT_EQ(1u, sounds.size());
    EXPECT_EQ(std::make_pair(1, 1.0f), sounds[0]);

    // The cursor passes over a disabled row, but Return there chooses nothing.
    tap(m, {KEY_DOWN});
    ASSERT_EQ(1, m.selection);
    sounds.clear();
    EXPECT_EQ(-1, tap(m, {KEY_RETURN}));
    EXPECT_TRUE(sounds.empty());

    tap(m, {KEY_DOWN});
    sounds.clear();
    EXPECT_EQ(2, tap(m, {KEY_RETURN}));  // the index, as it was added with -99
    EXPECT_EQ(1u, sounds.size());

    // Held keys choose once: only the frame the key goes down counts.
    headless.keys->frame({KEY_RETURN});
    EXPECT_EQ(2, m.update(0.01f));
    headless.keys->frame({KEY_RETURN});
    EXPECT_EQ(-1, m.update(0.01f));
}

// Taps of 40 ms at frames of 150 ms, each between two frames: every tap moves
// or chooses exactly once, however many frames pass before the next.
TEST_F(ShipMenuTest, QuickTapsAtLongFramesCountOnceEach) {
    ShipMenu m = menuOf(4);
    const std::vector<vwtest::Tap> taps = {
        {KEY_DOWN, 10, 50}, {KEY_DOWN, 90, 130}, {KEY_UP, 460, 500}, {KEY_RETURN, 760, 800}};
    std::vector<int> chosen;
    std::vector<int> selections;
    headless.keys->play(taps, 150, [&] {
        const int r = m.update(0.15f);
        if (r != -1) chosen.push_back(r);
        selections.push_back(m.selection);
    });
    // Both Downs came between the first two frames: one row in each of two frames.
    ASSERT_GE(selections.size(), 6u);
    EXPECT_EQ((std::vector<int>{1, 2, 2, 1, 1, 1}),
              std::vector<int>(selections.begin(), selections.begin() + 6));
    EXPECT_EQ(std::vector<int>{1}, chosen) << "Return once, on the row the taps reached";
    EXPECT_EQ(4u, sounds.size());
}

TEST_F(ShipMenuTest, AMenuWithoutRowsIgnoresEverything) {
    ShipMenu m;
    m.inputDelay.start(1);
    EXPECT_EQ(-1, tap(m, {KEY_DOWN, KEY_UP, KEY_RETURN}, 0.1f));
    EXPECT_EQ(0, m.selection);
    EXPECT_TRUE(m.snapToSelection);
    EXPECT_EQ(1, m.inputDelay.remaining());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(ShipMenuTest, InputDelayHoldsUpDownAndReturn) {
    ShipMenu m = menuOf(3);
    m.inputDelay.start(0.125f);
    // The frame the menu appears in passed before it was drawn: it counts nothing.
    EXPECT_EQ(-1, tap(m, {KEY_DOWN}, 0.5f));
    EXPECT_EQ(0.125f, m.inputDelay.remaining());
    EXPECT_EQ(-1, tap(m, {KEY_DOWN}, 0.5f));  // a long frame counts as a 1/32 s one
    EXPECT_EQ(0.125f - SHOWN_FRAME_SHARE, m.inputDelay.remaining());
    EXPECT_EQ(0, m.selection);
    EXPECT_EQ(-1, tap(m, {KEY_RETURN}, 1.0f / 64));
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(-1, tap(m, {KEY_RETURN}, 1.0f / 32));
    EXPECT_EQ(-1, tap(m, {KEY_UP}, 1.0f / 64));
    EXPECT_EQ(-1, tap(m, {KEY_DOWN}, 1.0f / 16));
    EXPECT_EQ(0, m.inputDelay.remaining());  // clamped at 0, and keys act in that same frame
    EXPECT_EQ(1, m.selection);
    EXPECT_EQ(1, tap(m, {KEY_RETURN}, 0.01f));
}

TEST_F(ShipMenuTest, ScrollFollowsTheSelectionPastTheVisibleRows) {
    ShipMenu m = menuOf(10);
    // Row r's cursor height is the middle of its text: -30 - 70 r + 15.
    EXPECT_EQ(-15, m.cursorHeight(0));
    EXPECT_EQ(-505, m.cursorHeight(7));

    tap(m, {});
    EXPECT_FALSE(m.snapToSelection);
    EXPECT_EQ(-15, m.shipY);  // snapped on the first update

    tap(m, {KEY_UP});  // wraps to row 9
    EXPECT_EQ(9, m.selection);
    EXPECT_EQ(-505, m.shipTargetY);  // the cursor stops at row 7...
    EXPECT_EQ(140, m.scrollTarget);  // ...and the list moves up instead
    EXPECT_EQ(-15, m.shipY);         // update moves targets only
    EXPECT_EQ(0, m.scroll);

    for (int i = 0; i < 3; ++i) tap(m, {KEY_DOWN});
    EXPECT_EQ(2, m.selection);
    EXPECT_EQ(-155, m.shipTargetY);
    EXPECT_EQ(0, m.scrollTarget);

    m.selection = 8;
    m.jumpToSelection();
    EXPECT_EQ(-505, m.shipY);
    EXPECT_EQ(-505, m.shipTargetY);
    EXPECT_EQ(70, m.scroll);
    EXPECT_EQ(70, m.scrollTarget);

    m.tilt = m.tiltTarget = 12;
    m.reset();
    EXPECT_EQ(0, m.selection);
    EXPECT_TRUE(m.snapToSelection);
    EXPECT_EQ(0, m.scroll);
    EXPECT_EQ(0, m.scrollTarget);
    EXPECT_EQ(0, m.tilt);
    EXPECT_EQ(0, m.tiltTarget);
    tap(m, {});
    EXPECT_EQ(-15, m.shipY);
}

TEST_F(ShipMenuTest, GlideIsExponentialPlusLinearAndNeverOvershoots) {
    ShipMenu m;
    m.shipTargetY = -500;
    m.scrollTarget = 400;
    m.glide(0.1f);
    EXPECT_NEAR(-254, m.shipY, 1e-3f);    // half the way, then 40 * 0.1 more
    EXPECT_NEAR(30, m.tiltTarget, 1e-6f);  // 2540 per second / 10, clamped
    EXPECT_NEAR(10, m.tilt, 1e-6f);        // turns at 100 degrees per second
    EXPECT_NEAR(163.8f, m.scroll, 1e-3f);  // 40 % of the way, then 38 * 0.1 more

    m.glide(0.5f);  // rates of 2.5 and 2 per frame would overshoot
    EXPECT_EQ(-500, m.shipY);
    EXPECT_EQ(400, m.scroll);
    EXPECT_NEAR(30, m.tilt, 1e-6f);  // 10 + 50 toward 30, clamped at the target

    m.glide(0.1f);  // at rest: the tilt returns toward 0
    EXPECT_EQ(0, m.tiltTarget);
    EXPECT_NEAR(20, m.tilt, 1e-5f);

    m.shipTargetY = -492;  // a short move up tilts the other way
    m.glide(0.1f);
    EXPECT_NEAR(-492, m.shipY, 1e-4f);
    EXPECT_NEAR(-8, m.tiltTarget, 1e-3f);
    EXPECT_NEAR(10, m.tilt, 1e-4f);

    const float tilt = m.tilt;
    m.glide(0);  // a paused frame changes nothing
    EXPECT_EQ(tilt, m.tilt);
    EXPECT_NEAR(-492, m.shipY, 1e-4f);
}

TEST_F(ShipMenuTest, RowsFadeAboveTheBand) {
    ShipMenu m;
    EXPECT_EQ(1, m.fadeFactor(500));
    m.fadeStart = 500;
    m.fadeEnd = 600;
    struct Case {
        float baseline, scroll, factor;
    } cases[] = {
        {400, 0, 1}, {500, 0, 1}, {550, 0, 0.5f}, {580, 0, 0.2f}, {600, 0, 0}, {700, 0, 0},
        {500, 75, 0.25f},  // scrolling lifts rows into the band
    };
    for (const Case& c : cases) {
        m.scroll = c.scroll;
        EXPECT_NEAR(c.factor, m.fadeFactor(c.baseline), 1e-6f) << c.baseline << " " << c.scroll;
    }
}
