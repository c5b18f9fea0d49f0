// The tip box's slide: timing, clamping, reversal, when it is drawn at all, and
// where its corner lies on the virtual screen.
#include <gtest/gtest.h>

#include "tiptextbox.h"
#include "widget_fixture.h"

using widgettest::HeadlessDevice;
using widgettest::ResourcesScope;

namespace {

class TipTextBoxTest : public ::testing::Test {
protected:
    HeadlessDevice headless;
    ResourcesScope resources;
};

}  // namespace

TEST_F(TipTextBoxTest, StartsHiddenWithItsTitleAndWrapWidth) {
    TipTextBox box;
    EXPECT_EQ("Tip", box.title);
    EXPECT_FALSE(box.shown);
    EXPECT_EQ(0, box.animation);
    EXPECT_TRUE(box.text.empty());
    EXPECT_EQ(289, box.text.maxWidth);
    EXPECT_FALSE(box.texture);  // no renderer, no panel picture
}

TEST_F(TipTextBoxTest, SlidesInWithinTheSlideTimeAndIsDrawnFromOnePercent) {
    TipTextBox box;
    box.text = "Swing!";
    box.shown = true;
    // 1.2 per second: 0.008 s moves it 0.0096, still out of sight.
    EXPECT_FALSE(box.slide(0.008f));
    EXPECT_TRUE(box.slide(0.001f));  // 0.0108
    box.animation = 0;
    for (int frame = 0; frame < 49; ++frame) box.slide(1.0f / 60);
    EXPECT_LT(box.animation, 1.0f);
    box.slide(1.0f / 60);  // 50 frames of 1/60 s = 1/1.2 s
    EXPECT_NEAR(1.0f, box.animation, 1e-5f);
    EXPECT_EQ(289, box.text.maxWidth);  // the assignment dropped it; the slide put it back
}

TEST_F(TipTextBoxTest, LongFramesClampAndChangesReverseMidway) {
    TipTextBox box;
    box.text = "x";
    box.shown = true;
    box.slide(5);
    EXPECT_EQ(1.0f, box.animation);
    box.shown = false;
    box.slide(0.25f);
    EXPECT_NEAR(0.7f, box.animation, 1e-6f);
    box.shown = true;
    box.slide(0.125f);
    EXPECT_NEAR(0.85f, box.animation, 1e-6f);
    box.shown = false;
    EXPECT_FALSE(box.slide(5));
    EXPECT_EQ(0.0f, box.animation);
}

TEST_F(TipTextBoxTest, EmptyTextIsNotDrawnButStillSlides) {
    TipTextBox box;
    box.shown = true;
    EXPECT_FALSE(box.slide(0.5f));
    EXPECT_NEAR(0.6f, box.animation, 1e-6f);
    box.text = "";
    box.text.addText("");
    EXPECT_FALSE(box.slide(0.1f));
    EXPECT_NEAR(0.72f, box.animation, 1e-6f);
}

TEST_F(TipTextBoxTest, CornerRunsFromBeyondTheCornerToFiveUnitsInside) {
    TipTextBox box;
    struct Case {
        float fakeWidth;
        float animation;
        float x, y;
    } cases[] = {
        {1023, 0, 1023, -200},
        {1023, 1, 1023 - 305, 5},
        {1023, 0.5f, 1023 - 152.5f, -97.5f},  // the eased curve passes halfway at 0.5
        {1400, 1, 1400 - 305, 5},            // a wider window keeps the right margin
    };
    for (const Case& c : cases) {
        headless.device.fakeWidth = c.fakeWidth;
        box.animation = c.animation;
        Qor::Vector2<float> at = box.corner();
        EXPECT_NEAR(c.x, at.x, 1e-3f) << c.fakeWidth << " " << c.animation;
        EXPECT_NEAR(c.y, at.y, 1e-3f) << c.fakeWidth << " " << c.animation;
    }
}
