// The continue screen's fades, music ramp and choices, and the campaign end
// screen's keys, without a window.
#include <gtest/gtest.h>

#include <vector>

#include "continuemenu.h"
#include "fronta_fixture.h"
#include "gameendscreen.h"
#include "globalconfig.h"

using fronta::ESC;
using fronta::RET;
using fronta::UP;

namespace {

// Drives the continue menu and the campaign end screen one update at a time, with chosen keys and
// time steps, and checks the code each update returns. The menu's music calls go to a recorder
// instead of the sound system, so a test can compare the volumes with the fade at that moment. A
// test normally calls restart(), runs the fade-in, waits until keys are accepted and then answers.
std::vector<float> musicVolumes;
void recordMusic(float v) { musicVolumes.push_back(v); }

class ContinueMenuTest : public fronta::FrontTest {
protected:
    // The volume must be set before a test calls restart(), which takes it over as
    // musicBaseVolume. The hook is static and outlives the test, so the old one is kept for
    // TearDown().
    void SetUp() override {
        FrontTest::SetUp();
        g_config.setFloat("Sound", "musicvolume", 0.5f);
        musicVolumes.clear();
        saved = ContinueMenu::setMusic;
        ContinueMenu::setMusic = recordMusic;
    }
    void TearDown() override {
        ContinueMenu::setMusic = saved;
        g_config.restoreDefault("Sound", "musicvolume");
        FrontTest::TearDown();
    }
    // In the tests below the returned code is -1 for nothing yet, 0 for Yes, 1 for No, 2 for the
    // end of the fade-in and 3 for the end of the fade-out.
    int frame(ContinueMenu& m, std::initializer_list<int> pressed, float dt) {
        return tap(pressed, [&] { return m.update(dt); });
    }
    // Fade-in to the menu: returns the count of FADED_IN codes seen.
    int fadeIn(ContinueMenu& m) {
        int seen = 0;
        // The limit of 100 frames, ten seconds, keeps a fade that gets stuck from hanging the
        // test.
        for (int i = 0; i < 100 && m.state == ContinueMenu::FADING_IN; ++i)
            if (frame(m, {}, 0.1f) == ContinueMenu::FADED_IN) ++seen;
        return seen;
    }
    // Through the question's first moments, in which it takes no key.
    void settle(ContinueMenu& m) {
        for (int i = 0; i < 100 && m.inputDelay.holding(); ++i) frame(m, {}, 1.0f / 32);
    }
    void (*saved)(float) = nullptr;
};

}  // namespace

TEST_F(ContinueMenuTest, FadeInIgnoresKeysAndReportsItsEndOnceWithoutTouchingTheMusic) {
    ContinueMenu m;
    m.restart(75250, 3);
    EXPECT_EQ(0.5f, m.musicBaseVolume);
    ASSERT_EQ(2u, m.items.size());
    EXPECT_EQ("Yes", m.items[0].text);
    EXPECT_EQ(0, m.items[0].id);
    EXPECT_EQ("No", m.items[1].text);
    EXPECT_EQ(1, m.items[1].id);

    // Neither key may answer while the menu fades in. The fade grows by 0.5 a second, so half a
    // second gives 0.25.
    EXPECT_EQ(-1, frame(m, {ESC, RET}, 0.5f));
    EXPECT_FLOAT_EQ(0.25f, m.fade);
    ASSERT_EQ(1u, musicVolumes.size());
    // During the fade-in the volume is (1 - 0.7 * fade) times the base: 0.825 * 0.5 = 0.4125 here.
    EXPECT_FLOAT_EQ((1 - 0.7f * 0.25f) * 0.5f, musicVolumes[0]);
    musicVolumes.clear();
    EXPECT_EQ(-1, frame(m, {}, 1.4f));    // 0.95
    // 0.95 + 0.05 would be 1.0, but the fade is capped at 0.99, which also marks its end.
    EXPECT_EQ(2, frame(m, {RET}, 0.1f));  // reaches 0.99 exactly
    EXPECT_EQ(0.99f, m.fade);
    EXPECT_EQ(ContinueMenu::MENU, m.state);
    EXPECT_EQ(1u, musicVolumes.size());  // only the frame before
    EXPECT_NE(2, frame(m, {}, 0.1f));
}

TEST_F(ContinueMenuTest, YesChargesTheContinueAndFadesOutWithTheMusicBack) {
    ContinueMenu m;
    m.restart(75250, 3);
    ASSERT_EQ(1, fadeIn(m));
    for (int i = 0; i < 20; ++i) frame(m, {}, 0.1f);  // settle at 0.35
    EXPECT_FLOAT_EQ(0.35f, m.fade);
    // At rest the factor is 0.3, which is 1 - 2 * 0.35, the same rule the fade-out follows below.
    EXPECT_FLOAT_EQ(0.3f * 0.5f, musicVolumes.back());
    EXPECT_FLOAT_EQ(1, m.textAlpha());
    float c = 0, e = 0;
    m.gradientAlphas(c, e);
    EXPECT_FLOAT_EQ(0.35f, c);
    EXPECT_NEAR(0.35f + 0.65f / 1.7f, e, 1e-6);

    EXPECT_EQ(0, frame(m, {RET}, 0.01f));
    EXPECT_EQ(ContinueMenu::FADING_OUT, m.state);
    EXPECT_EQ(4, m.continuesUsed);
    // A Yes adds 15000 ms and one continue: 75250 becomes 90250.
    EXPECT_EQ(90250, m.totalTime);  // shown as 1:30:25
    EXPECT_FLOAT_EQ(0.35f, m.fadeAtChoice);
    EXPECT_EQ(-1, frame(m, {ESC, UP}, 0.1f));  // keys do nothing now
    EXPECT_NEAR((1 - 2 * m.fade) * 0.5f, musicVolumes.back(), 1e-6);
    // The text fades in proportion to the fade at the moment of choice, so it starts from full
    // opacity without a jump.
    EXPECT_NEAR(m.fade / 0.35f, m.textAlpha(), 1e-6);
    int r = -1;
    for (int i = 0; i < 10 && r == -1; ++i) r = frame(m, {}, 0.1f);
    EXPECT_EQ(3, r);
    EXPECT_EQ(0, m.fade);
    EXPECT_FLOAT_EQ(0.5f, musicVolumes.back());
    EXPECT_EQ(3, frame(m, {}, 0.1f));  // on every call from then on
}

TEST_F(ContinueMenuTest, NoAndEscapeAnswerNoAndKeepTheMenu) {
    ContinueMenu m;
    m.restart(0, 0);
    fadeIn(m);
    settle(m);
    // "Yes" is selected after a restart, so "No" is chosen by hand.
    m.selection = 1;
    EXPECT_EQ(1, frame(m, {RET}, 0.01f));
    EXPECT_EQ(ContinueMenu::MENU, m.state);
    // Answering No leaves the menu open, which is why Escape can answer a second time, and nothing
    // is charged.
    EXPECT_EQ(1, frame(m, {ESC}, 0.01f));
    EXPECT_EQ(0, m.continuesUsed);
    m.restart(10, 1);  // any state: a fresh fade-in with "Yes" selected
    EXPECT_EQ(ContinueMenu::FADING_IN, m.state);
    EXPECT_EQ(0, m.fade);
    EXPECT_EQ(0, m.selection);
    EXPECT_EQ(1, fadeIn(m));
}

TEST_F(ContinueMenuTest, AnEarlyYesKeepsTheMusicDownAndFadesTheTextFromItsAlpha) {
    ContinueMenu m;
    m.restart(0, 0);
    fadeIn(m);
    settle(m);
    EXPECT_EQ(0, frame(m, {RET}, 0.001f));  // the earliest Yes
    const float s = m.fadeAtChoice;
    EXPECT_GT(s, 0.6f);
    // While the fade sinks towards 0.35 the text appears as (1 - fade) / 0.65: almost nothing at
    // 0.99, full at 0.35.
    EXPECT_NEAR((1 - s) / 0.65f, m.textAlpha(), 1e-6);
    frame(m, {}, 0.01f);
    // 1 - 2 * fade is below zero while the fade is above 0.5.
    EXPECT_LT(musicVolumes.back(), 0);  // clamped to silence by the music layer
    float c = 0, e = 0;
    m.gradientAlphas(c, e);
    EXPECT_EQ(m.fade, c);
}

TEST(ContinueMenuText, ContinuesCount) {
    EXPECT_EQ("Continues Used: 99", ContinueMenu::continuesText(99));
    EXPECT_EQ("Continues Used: A lot", ContinueMenu::continuesText(100));
    EXPECT_EQ("Continues Used: 0", ContinueMenu::continuesText(0));
}

TEST_F(ContinueMenuTest, GameEndScreenEndsOnEscapeOrReturnOnly) {
    GameEndScreen s;
    s.setup(5, 123456, 7);
    EXPECT_EQ(5, s.difficulty);
    EXPECT_EQ(0, tap({'a', UP}, [&] { return s.update(0.25f); }));
    EXPECT_EQ(0.25f, s.frameTime);
    // Updates without keys until the screen starts to accept them; without this the Return below
    // would be ignored.
    for (int i = 0; i < 100 && s.inputDelay.holding(); ++i) EXPECT_EQ(0, s.update(0.25f));
    EXPECT_EQ(1, tap({RET}, [&] { return s.update(0.01f); }));  // past its first moments
    // Both keys go down in one frame, to show that Escape is looked at first and Return's press is
    // left over.
    keysDown({ESC, RET});
    EXPECT_EQ(1, s.update(0.01f));
    EXPECT_TRUE(keys->keyPressed(RET));  // only Escape's press was taken
    keysDown({});
    EXPECT_EQ(0, s.update(0.01f));
}
