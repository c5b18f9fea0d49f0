// The options and video options menus without a window: rows, volume steps
// and their configuration values, the sound-off rows, screen sizes, toggles,
// the anisotropy steps and restoring the defaults.
#include <gtest/gtest.h>

#include "frontb_fixture.h"
#include "music.h"
#include "optionsmenu.h"
#include "videooptionsmenu.h"

using namespace frontb;

namespace {

// The helpers set the selected row directly and run one update of 0.01 s per press. A test so
// reaches a row without moving through the list, and the sounds it counts come from the row's own
// action.
class OptionsTest : public MenuTest {
protected:
    int press(OptionsMenu& m, std::initializer_list<int> k) {
        return tap(k, [&] { return m.update(0.01f); });
    }
    int press(VideoOptionsMenu& m, std::initializer_list<int> k) {
        return tap(k, [&] { return m.update(0.01f); });
    }
    static void select(ShipMenu& menu, int row) { menu.selection = row; }
    // Copies the row texts, so a test compares the whole list, order and length included, in one
    // expectation.
    static std::vector<std::string> texts(const ShipMenu& menu) {
        std::vector<std::string> t;
        for (auto& i : menu.items) t.push_back(i.text);
        return t;
    }
};

}  // namespace

TEST_F(OptionsTest, VolumeTextsFollowTheirThresholds) {
    // A limit belongs to the lower step: 0.9 gives four stars and 0.91 five, 0.7 gives three and
    // 0.71 four. The two columns part at the bottom. Effects read Off below 0.1, while music reads
    // Off only at exactly 0, so 3e-9 still shows one star.
    struct Case {
        float v;
        const char* sfx;
        const char* music;
    } cases[] = {
        {1.0f, "*****", "*****"}, {0.91f, "*****", "*****"}, {0.9f, "****", "****"}, {0.7f, "***", "***"},
        {0.71f, "****", "****"}, {0.5f, "***", "***"},      {0.3f, "**", "**"},     {0.29f, "*", "*"},
        {0.1f, "*", "*"},        {0.09f, "Off", "*"},      {0.05f, "Off", "*"},       {0.0f, "Off", "Off"},   {3e-9f, "Off", "*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string("SFX Volume: ") + c.sfx, OptionsMenu::sfxVolumeText(c.v)) << c.v;
        EXPECT_EQ(std::string("Music Volume: ") + c.music, OptionsMenu::musicVolumeText(c.v)) << c.v;
    }
}

TEST_F(OptionsTest, RowsAndIds) {
    // Both volume rows would read Off and be disabled with sounds off, so this has to come before
    // the menu is built.
    disableAllSounds = false;
    MultiSound::setVolumeScalar(0.6f);
    OptionsMenu m;
    // Set after the menu exists, so the row can only show it through the rebuild that follows. The
    // effects volume of 0.6 lies between 0.5 and 0.7 and gives three stars.
    setMusicVolume(0);
    m.reloadMenuText();
    EXPECT_EQ((std::vector<std::string>{"Choose Profile", "Video Options", "SFX Volume: ***",
                                        "Music Volume: Off", "Credits", "Go Back"}),
              texts(m.menu));
    // Ids are not row numbers: Credits is the fifth row with id 6, and Go Back the sixth with id
    // 5. Callers that act on the result of update depend on these ids.
    const int ids[] = {0, 1, 2, 3, 6, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ids[i], m.menu.items[i].id);
    EXPECT_TRUE(m.menu.disabled.empty());
    select(m.menu, 4);
    m.reloadMenuText();
    EXPECT_EQ(4, m.menu.selection);  // the selection survives a rebuild
}

TEST_F(OptionsTest, EffectsVolumeStepsDownAndWraps) {
    disableAllSounds = false;
    MultiSound::setVolumeScalar(1);
    OptionsMenu m;
    select(m.menu, 2);
    // Each Left takes 0.2 off. The values are compared with a tolerance because the
    // single-precision error grows with each subtraction, but the configuration must hold what the
    // mixer side holds after each step.
    const float expected[] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (float e : expected) {
        press(m, {LEFT});
        EXPECT_NEAR(e, MultiSound::getVolumeScalar(), 1e-6);
        EXPECT_FLOAT_EQ(MultiSound::getVolumeScalar(), g_config.getFloat("Sound", "sfxvolume"));
    }
    press(m, {LEFT});  // a residue of single-precision subtraction, shown as Off
    EXPECT_LT(MultiSound::getVolumeScalar(), 1e-6f);
    m.reloadMenuText();
    EXPECT_EQ("SFX Volume: Off", m.menu.items[2].text);
    // The tiny residue counts as the bottom of the range, so this step wraps to exactly 1 instead
    // of going below zero. With the four steps of the loop and the one to the residue, that makes
    // the six sounds counted below.
    press(m, {LEFT});
    EXPECT_EQ(1.0f, MultiSound::getVolumeScalar());
    EXPECT_EQ(6, soundCount(1));  // one enter sound per step down
}

TEST_F(OptionsTest, EffectsVolumeStepsUpWrapsToOffAndIsHeardFromSilence) {
    disableAllSounds = false;
    MultiSound::setVolumeScalar(1);
    OptionsMenu m;
    select(m.menu, 2);
    // Another step up from 1 does not stop there or reach 1.2, it wraps to 0.
    press(m, {RIGHT});
    EXPECT_EQ(0, MultiSound::getVolumeScalar());
    EXPECT_EQ(1, soundCount(1));
    sounds().clear();
    press(m, {RET});  // Return steps up like Right; the list sounds once...
    EXPECT_FLOAT_EQ(0.2f, MultiSound::getVolumeScalar());
    EXPECT_EQ(2, soundCount(1));  // ...and once more at the new volume
    sounds().clear();
    // Starting from 0.2 there is already something to hear, and Right is no Return for the list to
    // answer, so one sound is all that plays.
    press(m, {RIGHT});
    EXPECT_FLOAT_EQ(0.4f, MultiSound::getVolumeScalar());
    EXPECT_EQ(1, soundCount(1));
}

TEST_F(OptionsTest, LeftAndRightElsewhereChangeNothing) {
    disableAllSounds = false;
    MultiSound::setVolumeScalar(0.6f);
    OptionsMenu m;
    // These are the four rows that carry no volume. Neither the effects volume nor the
    // configuration may move, and no sound may play.
    for (int row : {0, 1, 4, 5}) {
        select(m.menu, row);
        press(m, {LEFT});
        press(m, {RIGHT});
    }
    EXPECT_FLOAT_EQ(0.6f, MultiSound::getVolumeScalar());
    EXPECT_TRUE(sounds().empty());
    // An entry that does not exist reads as 31337. The 1 read on the next line is therefore a real
    // default and not a failed lookup.
    EXPECT_EQ(31337.0f, g_config.getFloat("Missing", "sfxvolume"));
    EXPECT_EQ(1.0f, g_config.getFloat("Sound", "sfxvolume"));  // still the default
}

TEST_F(OptionsTest, SoundOffDisablesBothVolumeRows) {
    disableAllSounds = true;
    // The rows read Off because of the switch, not because of the volume, which stays at 0.6
    // throughout. The checks at the end show that no key on a disabled row changes or stores it.
    MultiSound::setVolumeScalar(0.6f);
    OptionsMenu m;
    EXPECT_EQ("SFX Volume: Off", m.menu.items[2].text);
    EXPECT_EQ("Music Volume: Off", m.menu.items[3].text);
    EXPECT_EQ((std::set<int>{2, 3}), m.menu.disabled);
    for (int row : {2, 3}) {
        select(m.menu, row);
        EXPECT_EQ(-1, press(m, {RET}));
        press(m, {LEFT});
        press(m, {RIGHT});
    }
    EXPECT_FLOAT_EQ(0.6f, MultiSound::getVolumeScalar());
    EXPECT_EQ(1.0f, g_config.getFloat("Sound", "sfxvolume"));
    EXPECT_TRUE(sounds().empty());
}

TEST_F(OptionsTest, ReturnGivesTheRowId) {
    // disableAllSounds is not set here. The two -1 entries below count on it being true when the
    // test starts.
    OptionsMenu m;
    const int ids[] = {0, 1, -1, -1, 6, 5};  // sound off: the volume rows refuse Return
    for (int row = 0; row < 6; ++row) {
        select(m.menu, row);
        EXPECT_EQ(ids[row], press(m, {RET})) << row;
    }
}

TEST_F(OptionsTest, ScreenSizesFromTheDisplay) {
    VideoOptionsMenu m;
    // No video surface in the tests: the three fixed sizes, 1024x768 configured.
    ASSERT_EQ(3u, m.resolutions.size());
    EXPECT_EQ(std::make_pair(640, 480), m.resolutions[0]);
    EXPECT_EQ(2, m.resolutionIndex);
    // SDL's order is largest first; the list runs smallest first; duplicates stay
    // and the last match wins.
    m.setResolutions({{1280, 1024}, {1024, 768}, {1024, 768}, {800, 600}});
    // Sorting leaves 1024x768 at rows 1 and 2. Both match the configured size, and the later one
    // gives index 2.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{800, 600}, {1024, 768}, {1024, 768}, {1280, 1024}}),
              m.resolutions);
    EXPECT_EQ(2, m.resolutionIndex);
    // No listed size has this width, so the index falls back to 0 and still points at a valid
    // entry.
    g_config.setInt("Video", "width", 999);
    m.setResolutions({{1280, 1024}});
    EXPECT_EQ(0, m.resolutionIndex);
}

TEST_F(OptionsTest, ResolutionRowWrapsAndStores) {
    VideoOptionsMenu m;
    // The constructor leaves the list empty. Without this rebuild there is no row to select and
    // the keys below would do nothing.
    m.reloadMenuText();
    EXPECT_EQ("Resolution:  1024x768", m.menu.items[0].text);
    select(m.menu, 0);
    // The index starts at 2, the last of three sizes, so Right wraps to 0 and stores 640x480 at
    // once. Left then wraps from 0 back to 2.
    press(m, {RIGHT});
    EXPECT_EQ(0, m.resolutionIndex);
    EXPECT_EQ(640, g_config.getInt("Video", "width"));
    EXPECT_EQ(480, g_config.getInt("Video", "height"));
    EXPECT_TRUE(m.tip.shown);
    press(m, {LEFT});
    EXPECT_EQ(2, m.resolutionIndex);
    EXPECT_EQ(768, g_config.getInt("Video", "height"));
    sounds().clear();
    press(m, {LEFT, RIGHT});  // forward and back: two sounds, same size
    EXPECT_EQ(2, m.resolutionIndex);
    EXPECT_EQ(2, soundCount(1));
    // With a single size the step wraps onto itself. The index stays 0, but the size is still
    // written, which replaces the configured 1024 with 800.
    m.setResolutions({{800, 600}});
    press(m, {RIGHT});
    EXPECT_EQ(0, m.resolutionIndex);
    EXPECT_EQ(800, g_config.getInt("Video", "width"));
}

TEST_F(OptionsTest, TogglesFlipOncePerFrame) {
    VideoOptionsMenu m;
    m.reloadMenuText();
    EXPECT_EQ("Fullscreen: On", m.menu.items[1].text);
    EXPECT_EQ("Vertical Sync: On", m.menu.items[2].text);
    select(m.menu, 1);
    // Two flips would cancel out and leave 1. The stored 0 shows that both keys in one frame count
    // as a single flip.
    press(m, {LEFT, RIGHT});
    EXPECT_EQ(0, g_config.getInt("Video", "fullscreen"));
    select(m.menu, 2);
    press(m, {RET});
    EXPECT_EQ(0, g_config.getInt("Video", "vsync"));
    m.reloadMenuText();
    EXPECT_EQ("Fullscreen: Off", m.menu.items[1].text);
    EXPECT_EQ("Vertical Sync: Off", m.menu.items[2].text);
}

TEST_F(OptionsTest, AnisotropySteps) {
    struct Case {
        // v is the current value and m the maximum; up and down are the expected results. Up
        // doubles and down halves: 4 goes to 8 or 2. Below 2 counts as off, so 1.5 steps up to 2
        // and down round to the maximum 16, while 2.5 halves to 1.25 and becomes 0. At the
        // maximum, up wraps to 0.
        float v, m, up, down;
    } cases[] = {
        {0, 16, 2, 16}, {2, 16, 4, 0},  {4, 16, 8, 2},    {16, 16, 0, 8}, {8, 12, 16, 4},
        {12, 12, 0, 6}, {1.5f, 16, 2, 16}, {2.5f, 16, 5, 0}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.up, VideoOptionsMenu::anisotropyUp(c.v, c.m)) << c.v << " of " << c.m;
        EXPECT_EQ(c.down, VideoOptionsMenu::anisotropyDown(c.v, c.m)) << c.v << " of " << c.m;
    }
}

TEST_F(OptionsTest, AnisotropyRowWithoutTheExtension) {
    VideoOptionsMenu m;
    // The row shows whole numbers, so 2.5 reads as 2 while the stored value keeps its fraction.
    g_config.setFloat("Video", "anisotropicfiltering", 2.5f);
    m.reloadMenuText();
    EXPECT_EQ("Anisotropic Filtering: 2", m.menu.items[3].text);
    EXPECT_EQ(1u, m.menu.disabled.count(3));
    select(m.menu, 3);
    // A disabled row refuses Return and leaves the value alone. Left and Right do not go through
    // that refusal, so the Right below still changes the setting.
    EXPECT_EQ(-1, press(m, {RET}));
    EXPECT_EQ(2.5f, g_config.getFloat("Video", "anisotropicfiltering"));
    press(m, {RIGHT});  // maximum 0: stays off
    EXPECT_EQ(0, g_config.getFloat("Video", "anisotropicfiltering"));
    g_config.setFloat("Video", "anisotropicfiltering", 1.5f);
    m.reloadMenuText();
    EXPECT_EQ("Anisotropic Filtering: Off", m.menu.items[3].text);
}

TEST_F(OptionsTest, RestoreDefaultsAndGoBack) {
    VideoOptionsMenu m;
    m.reloadMenuText();
    // Moves three settings off their defaults first, so that each check after row 4 shows a real
    // change.
    g_config.setInt("Video", "width", 640);
    g_config.setInt("Video", "fullscreen", 0);
    g_config.setFloat("Video", "anisotropicfiltering", 8);
    select(m.menu, 4);
    press(m, {RET});
    EXPECT_EQ(1024, g_config.getInt("Video", "width"));
    EXPECT_EQ(1, g_config.getInt("Video", "fullscreen"));
    EXPECT_EQ(0, g_config.getFloat("Video", "anisotropicfiltering"));
    EXPECT_EQ(2, m.resolutionIndex);
    EXPECT_TRUE(m.tip.shown);
    select(m.menu, 6);
    // Go Back gives its id even with Left held in the same frame, and Left has no effect on this
    // row.
    EXPECT_EQ(6, press(m, {RET, LEFT}));
    EXPECT_EQ(1024, g_config.getInt("Video", "width"));
}

TEST_F(OptionsTest, UpdateBeforeAnyDrawReadsNoRow) {
    VideoOptionsMenu m;
    EXPECT_TRUE(m.menu.items.empty());
    // No row exists before the first rebuild, so update must not look one up. It gives -1, stores
    // nothing and shows no tip.
    EXPECT_EQ(-1, press(m, {RIGHT, RET}));
    EXPECT_EQ(1024, g_config.getInt("Video", "width"));
    EXPECT_FALSE(m.tip.shown);
}

TEST_F(OptionsTest, MusicVolumeStepsInTheMixersUnits) {
    disableAllSounds = false;
    // 0.6 * 128 is 76.8, cut to 76. Left takes 0.2 off 76/128, giving 0.39375, or 50.4 units, cut
    // to 50/128 = 0.390625. The next step gives 24/128 = 0.1875, the one after would be negative
    // and ends at 0, and the last wraps to 1.
    setMusicVolume(0.6f);  // the mixer holds 76/128
    OptionsMenu m;
    select(m.menu, 3);
    const float expected[] = {0.390625f, 0.1875f, 0.0f, 1.0f};
    for (float e : expected) {
        press(m, {LEFT});
        // Exact comparison works because a whole number over 128 has no rounding in a float. The
        // configuration stores this cut value, not the requested one.
        EXPECT_EQ(e, getMusicVolume());
        EXPECT_EQ(e, g_config.getFloat("Sound", "musicvolume"));
    }
    m.reloadMenuText();
    EXPECT_EQ("Music Volume: *****", m.menu.items[3].text);
    press(m, {RIGHT});  // past 1: Off
    EXPECT_EQ(0, getMusicVolume());
    // From Off, 0.2 asks for 25.6 units and the mixer keeps 25.
    press(m, {RIGHT});
    EXPECT_EQ(25 / 128.0f, getMusicVolume());
    setMusicVolume(0.6f);
}
