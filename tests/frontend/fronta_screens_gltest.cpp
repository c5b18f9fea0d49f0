// The level-end screen, the continue screen, the credits, the campaign end
// screen and the level browser's wheel, panel and preview box on Mesa under
// Xvfb (1023 x 767 virtual units in a 640 x 480 window). Fonts are the
// fixture font without a glyph page, so every glyph is a solid box. One test
// mounts the pictures the build generates and measures the WCAG contrast of
// the level-end rows against them on the read-back pixels (at least 4.5:1).
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "continuemenu.h"
#include "credits.h"
#include "device.h"
#include "fileninja.h"
#include "fronta_fixture.h"
#include "gameendscreen.h"
#include "gl_device_test.h"
#include "globalconfig.h"
#include "image.h"
#include "levelendmenu.h"
#include "levelselect.h"
#include "leveltext.h"
#include "matrix4.h"
#include "quiblevel.h"
#include "rendereropengl.h"
#include "text_contrast.h"

using fronta::sounds;

namespace {

// Each test builds a screen object, sets its state and fade by hand and draws single frames, so no
// clock is involved. The usual path is clear() to a known grey, a draw call, then at(), any() or
// read() on the pixels left in the frame buffer. Those pixels stay until the next clear(), so a
// test that draws a second picture has to wipe the first. Menu sounds go through a hook that SetUp
// points at a recorder and TearDown puts back.
class ScreensGL : public vwtest::GLDeviceTest {
protected:
    ScreensGL() {
        // Set in the constructor because gtest runs it before SetUp; at() and read() scale by the
        // same two values.
        width_ = 640;
        height_ = 480;
    }

    void SetUp() override {
        GLDeviceTest::SetUp();
        // A skip or a fatal assertion inside the base SetUp leaves only that function, so it has
        // to be tested here before anything uses the device. The same holds after mountTempDir().
        if (IsSkipped() || HasFatalFailure()) return;
        g_config.defaultFloat("Sound", "musicvolume", 0.6f);
        mountTempDir();
        if (HasFatalFailure()) return;
        createGlobalResources();
        ResourceList* res = globalResources();
        res->namedReplaysRoot = "lev/Named Replays";
        res->unnamedReplaysRoot = "unnamedreplays";
        res->basicFont = fronta::fixtureFont(2);
        res->allcapsFont = fronta::fixtureFont(1);
        res->allcapsSmallFont = fronta::fixtureFont(1);
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        sounds().clear();
        savedSound = frontendMenuSound;
        frontendMenuSound = fronta::recordSound;
        clear(1);
    }
    void TearDown() override {
        // savedSound is still null when SetUp returned before it swapped the hook; the hook is
        // then left alone.
        if (savedSound) frontendMenuSound = savedSound;
        if (globalResources()) freeGlobalResources();  // fonts go before the renderer
        GLDeviceTest::TearDown();
    }

    // The 2-D pass over a cleared screen of grey level `grey`.
    void clear(float grey) {
        // The origin is at the bottom left with y growing upwards, as in glReadPixels, so at()
        // needs no flip.
        r->setMatrix(Qor::PROJECTION,
                     Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -100, 100));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        // Draws earlier in the same test may have left these on; each picture starts from the same
        // state.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glClearColor(grey, grey, grey, 1);
        r->clearScreen(true, true, false);
    }
    // A one-pixel texture of that colour in the renderer's cache.
    Qor::SmartPtr<Qor::Texture> texture(const std::string& name, unsigned char red, unsigned char green,
                                        unsigned char blue) {
        // On a little-endian machine these masks put red in the first byte and alpha in the last,
        // the order in which px is copied in.
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        unsigned char px[4] = {red, green, blue, 255};
        std::memcpy(s->pixels, px, 4);
        Qor::Image image;
        image.surface = s;
        Qor::SmartPtr<Qor::Texture> t = r->createTexture(&image, name);
        SDL_FreeSurface(s);
        return t;
    }
    // Takes virtual units and cuts down to a window pixel. With 1023 x 767 units in 640 x 480
    // pixels, at(40, 700) reads x = 40 * 640 / 1023 = 25 and y = 700 * 480 / 768 = 437.
    std::vector<int> at(float x, float y) const {
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels((int)(x * width_ / device->fakeWidth), (int)(y * height_ / (device->fakeHeight + 1)), 1,
                     1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return {p[0], p[1], p[2]};
    }
    // Whether some pixel inside the virtual-screen box matches.
    bool any(float x0, float y0, float x1, float y1, const std::function<bool(int, int, int)>& match) const {
        // One unit is about 0.63 of a pixel, so step 1 reaches every pixel of a small box, such as
        // 120 x 35 = 4200. Above 20000 square units the step of 4 is about 2.5 pixels: a 500 x 370
        // box is sampled, which keeps the number of single-pixel reads down.
        const float step = (x1 - x0) * (y1 - y0) > 20000 ? 4 : 1;
        for (float y = y0; y <= y1; y += step)
            for (float x = x0; x <= x1; x += step) {
                std::vector<int> p = at(x, y);
                if (match(p[0], p[1], p[2])) return true;
            }
        return false;
    }
    // The margin of 5 takes up rounding in blending: half black over white is 127.5 and may be
    // stored as 127 or 128.
    static bool near(const std::vector<int>& p, int red, int green, int blue) {
        return std::abs(p[0] - red) <= 5 && std::abs(p[1] - green) <= 5 && std::abs(p[2] - blue) <= 5;
    }
    // Counts since the last sounds().clear(), so a test clears the list right before the frames it
    // wants to judge.
    int soundsOf(int id) const {
        int n = 0;
        for (const auto& s : sounds()) n += s.first == id;
        return n;
    }

    // Ink is every pixel `isInk` accepts on the rows y0..y1 (virtual units);
    // the ground is the rest of the artwork's inner rectangle x0..x1 on those
    // rows, 4 pixels clear of the ink for its shadow.
    vwtest::TextReading read(float x0, float y0, float x1, float y1, bool (*isInk)(const unsigned char*)) const {
        const std::vector<unsigned char> px = readFrame();
        auto wx = [&](float x) { return (int)std::lround(x * width_ / device->fakeWidth); };
        auto wy = [&](float y) { return (int)std::lround(y * height_ / (device->fakeHeight + 1)); };
        const vwtest::PixelRect box{wx(x0), wy(y0), wx(x1), wy(y1)};
        // Ink is looked for across the whole window width on these rows, while the ground stays
        // within the box. Text running past the box's sides is therefore reported in inkOutside
        // instead of going unnoticed.
        return vwtest::readText({&px, nullptr, width_, height_}, box, {0, box.y0, width_ - 1, box.y1}, isInk, 4);
    }

    void (*savedSound)(int, float) = nullptr;
};

// The limit on blue keeps out the white box and the white or grey ground, whose channels are
// equal.
bool yellowish(int red, int green, int blue) { return red > 200 && green > 150 && blue < 80; }
bool reddish(int red, int green, int blue) { return red > 150 && green < 60 && blue < 60; }
// The level-end menu's rows: dark blue, dimmed when not selected.
bool blueInk(const unsigned char* p) { return p[2] >= 120 && p[2] - std::max(p[0], p[1]) >= 50; }

}  // namespace

TEST_F(ScreensGL, LevelEndDrawsNothingDuringItsDelayThenDarkensAndDropsTheTitle) {
    // A plain white box makes its edge easy to find: 255 inside against 102 on the darkened
    // ground.
    texture("media/textures/textbox2.png", 255, 255, 255);
    LevelEndMenu m;
    m.startLevelSelectDeathMenu("intro", 5000, false, "");
    m.draw();
    EXPECT_TRUE(near(at(40, 700), 255, 255, 255)) << "no darkening during the delay";

    // The failed screen above begins with a delay; this one is drawn at full fade straight away.
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    m.fade = 1;
    m.draw();
    EXPECT_TRUE(near(at(40, 700), 102, 102, 102)) << "0.6 black over white";
    EXPECT_TRUE(any(455, 540, 575, 575, yellowish)) << "landed title near y 550";
    EXPECT_FALSE(any(455, 600, 575, 760, yellowish));
    // The box is centred on y 280, so half its height gives the top edge. The two reads below lie
    // 3 units under that edge, at 195 and 205 from the centre, either side of the box's half width
    // of 200.
    const float top = 280 + LevelEndMenu::boxHeight(m.menu.getHeight(), 20, false) / 2;
    EXPECT_TRUE(near(at(511.5f + 195, top - 3), 255, 255, 255)) << "the text box, opaque over the darkening";
    EXPECT_TRUE(near(at(511.5f + 205, top - 3), 102, 102, 102));

    // Without this the title landed by the previous draw would still be on the screen and be found
    // again.
    clear(1);
    m.fade = 0;
    m.draw();
    EXPECT_FALSE(any(455, 540, 575, 575, yellowish)) << "at fade 0 the letters are above the screen";
}

TEST_F(ScreensGL, OneFallingLetterSoundPerFrameInWhichLettersLand) {
    LevelEndMenu m;
    m.startLevelSelectWinMenu("intro", 5000, false, "");
    m.draw();  // fade 0: the counter comes down to 0 without a sound
    sounds().clear();
    // A step is 1/40 = 0.025 of the fade and a letter takes 1/14, about 0.071, so no frame lands
    // two letters and all fourteen are heard one by one.
    for (int k = 1; k <= 40; ++k) {
        m.fade = k / 40.0f;  // steps below 1/14
        m.draw();
    }
    EXPECT_EQ(14, soundsOf(3));

    // Back from "View Replay": the title is in place at once, silently.
    m.fade = 0;
    m.skipTitleAnimation = true;
    sounds().clear();
    m.draw();
    EXPECT_EQ(0, soundsOf(3));

    m.startLevelSelectDeathMenu("intro", 5000, false, "");
    // With the delay gone, the next draw brings the letter counter to 0, as the first draw of the
    // win screen did. The jump to fade 1 then lands every letter at once.
    m.showDelay = 0;
    m.draw();
    sounds().clear();
    m.fade = 1;
    m.draw();  // all twelve land in one frame: one sound
    EXPECT_EQ(1, soundsOf(3));
}

TEST_F(ScreensGL, ContinueScreenFadesToBlackThenShowsGameOver) {
    ContinueMenu m;
    m.restart(75250, 2);
    m.fade = 0.5f;
    m.draw();
    EXPECT_TRUE(near(at(40, 700), 128, 128, 128));
    clear(1);
    // The menu state is set directly instead of being reached through the fade. Its vignette at
    // 0.35 leaves 255 * 0.65 = 165.75 of the white ground, read as 166.
    m.state = ContinueMenu::MENU;
    m.fade = 0.35f;
    m.draw();
    EXPECT_TRUE(near(at(511, 700), 166, 166, 166)) << "centre of the vignette at 0.35";
    EXPECT_TRUE(any(430, 560, 600, 600, reddish)) << "GAME OVER";
}

TEST_F(ScreensGL, CreditsAndCampaignEndDrawTheirTitlesInRed) {
    // Cached as a single black pixel, so this picture can add no red to the search for a title.
    texture("media/textures/congratscreen.png", 0, 0, 0);
    Credits c;
    c.draw();
    EXPECT_TRUE(any(440, 625, 580, 645, reddish)) << "VAULTWING CREDITS";
    EXPECT_TRUE(any(300, 90, 330, 120, [](int red, int green, int blue) {
        return red > 200 && green > 200 && blue > 200;
    })) << "the first row, white, at y 100";

    // Both titles are looked for in the same box; the red of the credits must be gone before the
    // second search means anything.
    clear(1);
    GameEndScreen s;
    s.setup(0, 1000, 0);
    s.draw();
    EXPECT_TRUE(any(440, 625, 580, 645, reddish)) << "CONGRATULATIONS";
}

TEST_F(ScreensGL, WheelColoursEntriesByKindAndThePanelListsItsLines) {
    LevelSelect ls;
    auto entry = [](const std::string& name, int flags) {
        SelectItem e;
        e.name = name;
        e.path = name;
        e.flags = flags;
        return e;
    };
    // Read on the wheel from the top: index 1 above the selection, index 2 below.
    ls.items = {entry("ab", SelectItem::FILE_ITEM), entry("Folder", SelectItem::FOLDER),
                entry("Go Back", SelectItem::GO_BACK)};
    // The list closes into a ring: indices grow upwards from the selection, so the last one, 2,
    // comes round to the line below index 0.
    ls.selectedIndex = 0;
    // At rest and fully faded in, the lines stand at fixed heights 50 units apart, which is why
    // the neighbours' boxes below start at y 416 and 316 around the middle one's 366.
    ls.wheelOffset = 0;
    ls.listFade = 1;
    clear(0);
    ls.drawSelectionWheel();
    auto white = [](int red, int green, int blue) { return red > 200 && green > 200 && blue > 200; };
    auto green = [](int red, int green, int blue) { return red < 60 && green > 200 && blue < 60; };
    EXPECT_TRUE(any(88, 366, 120, 402, white)) << "selected entry at x 87 on the middle line";
    EXPECT_TRUE(any(52, 416, 100, 452, green)) << "the folder above it";
    // The way out in the menus' light red.
    auto menuRed = [](int red, int green, int blue) {
        // Asks for a lead over the other channels, not for low ones as reddish() does, so a
        // lighter red counts while white, with a lead of 0, does not.
        return red > 200 && red - std::max(green, blue) >= 60;
    };
    EXPECT_TRUE(any(52, 316, 100, 352, menuRed)) << "Go Back below it";
    EXPECT_FALSE(any(88, 366, 120, 402, green));

    clear(0);
    ls.infoLines = {"Levels: 3", "Replays: 2"};
    ls.drawItemInfo();
    auto light = [](int red, int green, int blue) { return red > 200 && green > 200 && blue > 200; };
    EXPECT_TRUE(any(582, 186, 640, 215, light)) << "line 0 at (580.2, 184)";
    EXPECT_TRUE(any(602, 156, 660, 185, light)) << "line 1 indented by 20, 30 lower";
    EXPECT_FALSE(any(560, 156, 598, 180, light));
}

TEST_F(ScreensGL, PreviewBoxDrawsOnlyALevelOrReplayAndRestoresTheView) {
    ASSERT_TRUE(createDirectories("lev/Noob"));
    QuibLevel level;
    std::string error;
    ASSERT_TRUE(
        parseLevelText("polygon texture=0 properties=1\n  -3 -3\n  3 -3\n  3 -2\n  -3 -2\nend\n"
                       "object \"Start\" 0 0\n",
                       level, error))
        << error;
    // Saved to disk because loadPreviewGame() works from the selected item's path.
    ASSERT_EQ(0, level.save("lev/Noob/a.quib"));
    LevelSelect ls;
    SelectItem e;
    e.path = "lev/Noob/a.quib";
    ls.items = {e};
    ls.selectedIndex = 0;
    ls.loadPreviewGame();
    ASSERT_EQ(LevelSelect::PREVIEW_LEVEL, ls.previewState);

    clear(1);
    // The preview loaded above stays in place, so this shows that the state alone decides whether
    // the box is drawn.
    ls.previewState = LevelSelect::PREVIEW_NONE;
    ls.renderLevelToScreen();
    EXPECT_TRUE(near(at(750, 500), 255, 255, 255)) << "nothing drawn for an empty box";

    // Mid grey lets the checks below see a change in either direction, lighter or darker, by more
    // than 8 levels from 128.
    clear(0.5f);
    ls.previewState = LevelSelect::PREVIEW_LEVEL;
    // Taken before the draw and compared after it: a push without its pop would leave the box's
    // matrices in force for whatever is drawn next.
    GLint depth0 = 0, pdepth0 = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth0);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &pdepth0);
    ls.renderLevelToScreen();
    GLint viewport[4] = {0, 0, 0, 0}, depth1 = 0, pdepth1 = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth1);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &pdepth1);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    // The whole window again; a viewport left at the box would squeeze all later drawing into it.
    EXPECT_EQ(width_, viewport[2]);
    EXPECT_EQ(height_, viewport[3]);
    EXPECT_EQ(depth0, depth1);
    EXPECT_EQ(pdepth0, pdepth1);
    EXPECT_TRUE(any(500, 310, 1000, 680, [](int red, int green, int blue) {
        return std::abs(red - 128) > 8 || std::abs(green - 128) > 8 || std::abs(blue - 128) > 8;
    })) << "the level view is drawn in the box";
    EXPECT_FALSE(any(20, 20, 480, 290, [](int red, int green, int blue) {
        return std::abs(red - 128) > 8 || std::abs(green - 128) > 8 || std::abs(blue - 128) > 8;
    })) << "outside the box nothing changed";
}

TEST_F(ScreensGL, LevelEndMenuRowsReadOnTheGeneratedBoxOverAnyScene) {
    // The pictures the build generates, not one-colour stand-ins.
    ASSERT_EQ(device->fileNinja->addSearchPath(std::string(VW_MEDIA_STAGE) + "/", "_directory"), 0);
    globalResources()->basicFont = fronta::fixtureFont(1);
    // Black, middle and white scenes: were the box to let the scene through, the contrast of its
    // rows would differ between them.
    for (float grey : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE("scene grey " + std::to_string(grey));
        clear(grey);
        LevelEndMenu m;
        m.startLevelSelectWinMenu("intro", 5000, false, "");
        m.fade = 1;
        m.skipTitleAnimation = true;
        m.draw();
        // The box spans 200 units either side of the centre; its rim is 12 units.
        const float cx = device->fakeWidth / 2;
        const float h = LevelEndMenu::boxHeight(m.menu.getHeight(), 20, false);
        // The reading keeps to the artwork inside the rim: 200 - 12 = 188 units either side of the
        // centre, and 6 units in from the top and bottom edges.
        const vwtest::TextReading rows = read(cx - 188, 280 - h / 2 + 6, cx + 188, 280 + h / 2 - 6, blueInk);
        // Guards the contrast check, which would say nothing about the rows if no blue ink had
        // been found.
        EXPECT_GT(rows.inkPixels, 200) << "the blue rows were drawn";
        EXPECT_EQ(rows.inkOutside, 0) << "the rows stay inside the box";
        EXPECT_GE(rows.worst, 4.5) << "WCAG contrast of the rows against the box";
    }
}
