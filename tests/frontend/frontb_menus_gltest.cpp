// The menus and the level browser drawn on Mesa under Xvfb (the virtual screen
// 1023 x 767 in a 640 x 480 window): the scrolling background, the tier boxes
// and the play-game menu's pages, the browser's notices and its download
// popup, the main menu's sync popup, and the other screens' frames. Textures
// are one-colour pictures put in the renderer's cache under the names the
// screens ask for; fonts have no glyph page, so each glyph is a solid box.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "difficultybox.h"
#include "frontb_fixture.h"
#include "frontendonline.h"
#include "gl_device_test.h"
#include "globalconfig.h"
#include "image.h"
#include "levelselect.h"
#include "maingame.h"
#include "mainmenu.h"
#include "matrix4.h"
#include "menubackground.h"
#include "optionsmenu.h"
#include "playerprofile.h"
#include "playerselectmenu.h"
#include "playgamemenu.h"
#include "profilemanager.h"
#include "rendereropengl.h"
#include "syncscoresstatus.h"
#include "videooptionsmenu.h"

using frontb::fixtureFont;

namespace {

// Each colour is four bytes in the order red, green, blue, alpha, the layout picture() copies
// straight into its pixel.
const std::vector<unsigned char> RED = {255, 0, 0, 255};
const std::vector<unsigned char> GREEN = {0, 255, 0, 255};
const std::vector<unsigned char> BLUE = {0, 0, 255, 255};
const std::vector<unsigned char> GREY = {100, 100, 100, 255};

// Counts the jobs begun through the fakes below. SetUp() sets it back to zero, so a test can
// expect an exact number.
int syncStarts = 0;
// Stands in for starting a sync. It clears the shared status flags and does no work, so the job
// counts as running until the test itself sets done to true.
void fakeSync() {
    ++syncStarts;
    g_syncScoresStatus.cancelled = false;
    g_syncScoresStatus.error = false;
    g_syncScoresStatus.done = false;
}
void fakeLogin(const MD5Hash&, const MD5Hash&, bool) {}
// A download goes through the same status as a sync, so it also raises syncStarts.
void fakeDownload(const std::vector<ReplayUploadInfo>&) { fakeSync(); }

// Fixture for the menu tests. It builds the global resources on top of the GL device, swaps the
// online and sound hooks for fakes, and offers helpers that draw in virtual units and read pixels
// back from the window.
class MenusGL : public vwtest::GLDeviceTest {
protected:
    // The window size has to be in place before SetUp() runs the base class's part. at() uses the
    // same two values to scale its coordinates.
    MenusGL() {
        width_ = 640;
        height_ = 480;
    }

    void SetUp() override {
        GLDeviceTest::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp(), so it has to
        // be checked here before anything touches the device. The same holds after mountTempDir().
        if (IsSkipped() || HasFatalFailure()) return;
        g_config.defaultInt("Video", "width", 1024);
        g_config.defaultInt("Video", "height", 768);
        g_config.defaultInt("Video", "fullscreen", 1);
        g_config.defaultFloat("Video", "anisotropicfiltering", 0.0f);
        mountTempDir();
        if (HasFatalFailure()) return;
        createGlobalResources();
        ResourceList* res = globalResources();
        res->basicFont = fixtureFont(1);
        res->smallBasicFont = fixtureFont(1);
        res->aircutFont = fixtureFont(1);
        res->allcapsFont = fixtureFont(1);
        res->allcapsSmallFont = fixtureFont(1);
        res->unnamedReplaysRoot = "unnamedreplays";
        res->profileManager.getCurrentProfile();
        saved = frontendOnline;
        frontendOnline = FrontendOnline{fakeSync, fakeLogin, fakeDownload};
        syncStarts = 0;
        // No job is running when a test begins. A fake start clears the flag.
        g_syncScoresStatus.done = true;
        savedSound = frontendMenuSound;
        frontendMenuSound = frontb::recordSound;
        clearVirtualScreen();
    }
    // The hooks are put back and the textures and resources released while the base's device still
    // exists, so this comes before the base's TearDown(). Without a device, SetUp() stopped before
    // saving the hooks, so there is nothing to restore.
    void TearDown() override {
        if (device) {
            frontendOnline = saved;
            frontendMenuSound = savedSound;
            pictures.clear();
            freeGlobalResources();
        }
        // Done even without a device, so that the settings of one test do not reach the next.
        g_config = Qor::INIParse();
        GLDeviceTest::TearDown();
    }

    // A one-colour picture in the renderer's cache under `name`, kept alive by
    // the test so the screens find it.
    void picture(const std::string& name, const std::vector<unsigned char>& rgba) {
        // With these masks on a little-endian machine red is the first byte in memory and alpha
        // the last, so the four bytes of rgba can be copied as they are.
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        std::memcpy(s->pixels, rgba.data(), 4);
        Qor::Image image;
        image.surface = s;
        r->useMipMaps = false;
        // The vector keeps the pictures in the order of the calls, so pictures[0] is the first one
        // a test made.
        pictures.push_back(r->createTexture(&image, name));
        r->useMipMaps = true;
        SDL_FreeSurface(s);
    }
    // Puts the projection and the GL switches into a known state as well as clearing, because a
    // screen drawn earlier may have left blending or texturing on. Tests call it before each
    // picture they want to judge on its own.
    void clearVirtualScreen() {
        r->setMatrix(Qor::PROJECTION, Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -1000, 1000));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        r->clearScreen(true, true, false);
    }
    // Turns virtual coordinates into a window pixel. On the 1023 x 767 screen (500, 380) gives 500
    // * 640 / 1023 = 312 and 380 * 480 / 768 = 237, both cut down to whole pixels.
    std::vector<int> at(float x, float y) const {
        return pixel((int)(x * width_ / device->fakeWidth), (int)(y * height_ / (device->fakeHeight + 1)));
    }
    ::testing::AssertionResult is(float x, float y, int red, int green, int blue) const {
        std::vector<int> p = at(x, y);
        // Each channel may be off by 8, which leaves room for rounding in blending and in the
        // frame buffer. Alpha is not compared.
        if (std::abs(p[0] - red) <= 8 && std::abs(p[1] - green) <= 8 && std::abs(p[2] - blue) <= 8)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") got (" << p[0] << ", " << p[1] << ", "
                                             << p[2] << "), expected (" << red << ", " << green << ", " << blue << ")";
    }
    // Pure red or the menus' light red: red well above the other two.
    bool reddish(float x, float y) const {
        std::vector<int> p = at(x, y);
        // The gap of 60 is what rejects white and grey, whose channels are equal. A light red of
        // (255, 128, 128) passes with a gap of 127.
        return p[0] > 120 && p[0] - std::max(p[1], p[2]) >= 60;
    }
    // An all-capitals font without glyphs, so tier labels leave the icons visible.
    void noLabels() {
        Qor::SmartPtr<Qor::BitmapFont> empty(Qor::smartNew<Qor::BitmapFont>(1.0f));
        empty->renderer = r;
        globalResources()->allcapsFont = empty;
    }
    // Looks along a row, both ends included, for text whose exact glyph positions a test need not
    // know. One step is about 0.63 of a pixel, so no column is jumped over.
    bool anyReddish(float x0, float x1, float y) const {
        for (float x = x0; x <= x1; x += 1)
            if (reddish(x, y)) return true;
        return false;
    }
    // Up in the previous state and down in the current one makes a fresh key press. Call release()
    // afterwards, or the key stays down for later updates.
    void press(int key) {
        device->input->previousState[key] = 0;
        device->input->currentState[key] = 1;
    }
    void release(int key) { device->input->previousState[key] = device->input->currentState[key] = 0; }

    // Owning references: dropping them early could let the renderer's cache lose a picture before
    // a screen asks for it.
    std::vector<Qor::SmartPtr<Qor::Texture>> pictures;
    FrontendOnline saved{};
    void (*savedSound)(int, float) = nullptr;
};

}  // namespace

TEST_F(MenusGL, BackgroundCoversTheScreenAndScrolls) {
    picture("bg", GREEN);
    // clearVirtualScreen() in SetUp() turned texturing off, and here the test itself enables it
    // and binds the picture before drawBackground().
    glEnable(GL_TEXTURE_2D);
    pictures.back()->bind();
    texture_offset = 0;
    drawBackground(0.5f);
    EXPECT_FLOAT_EQ(0.01f, texture_offset);
    // Points near the four corners and one near the middle, so a background that falls short on
    // one side is noticed.
    for (auto p : {std::make_pair(2.0f, 2.0f), {1020.0f, 2.0f}, {2.0f, 764.0f}, {1020.0f, 764.0f}, {500.0f, 380.0f}})
        EXPECT_TRUE(is(p.first, p.second, 0, 255, 0));
    // Starts as the opposite of the expected value, so a query that writes nothing cannot pass.
    GLboolean blend = GL_TRUE;
    glGetBooleanv(GL_BLEND, &blend);
    EXPECT_FALSE(blend);
}

TEST_F(MenusGL, MenuBackdropBlendsTheOverlayOverTheWholeBackground) {
    picture("bg", GREEN);
    picture("overlay", {255, 0, 0, 128});
    drawMenuBackdrop(pictures[0], pictures[1], 0.01f);
    // An alpha of 128 mixes 255 * 128 / 255 = 128 of the overlay's red with 255 * 127 / 255 = 127
    // of the green below.
    for (auto p : {std::make_pair(2.0f, 2.0f), {1020.0f, 2.0f}, {2.0f, 764.0f}, {1020.0f, 764.0f}, {500.0f, 380.0f}})
        EXPECT_TRUE(is(p.first, p.second, 128, 127, 0));
    GLboolean blend = GL_FALSE;
    glGetBooleanv(GL_BLEND, &blend);
    EXPECT_TRUE(blend);

    // Without an overlay picture the background's texture stays bound.
    clearVirtualScreen();
    drawMenuBackdrop(pictures[0], Qor::SmartPtr<Qor::Texture>(), 0.01f);
    EXPECT_TRUE(is(500, 380, 0, 255, 0));
}

TEST_F(MenusGL, DifficultyBoxDrawsItsIconWithAShadow) {
    picture("media/textures/Noob_icon.png", BLUE);
    PlayGameMenu menu;
    noLabels();
    clearVirtualScreen();
    // The box is centred on (500, 400) and 200 x 130 in size, so it spans x 400 to 600 and y 335
    // to 465. The sample points lie just inside or just outside those edges.
    drawDifficultyBox(Qor::Vector2<float>(500, 400), Qor::Vector2<float>(200, 130), 1, false, 0, 1);
    EXPECT_TRUE(is(420, 450, 0, 0, 255)) << "icon";
    EXPECT_TRUE(is(395, 400, 0, 0, 0)) << "left of the box";
    EXPECT_TRUE(is(605, 330, 0, 0, 0)) << "shadow 10 right and down, black";
    EXPECT_TRUE(is(500, 470, 0, 0, 0)) << "above the box";
}

TEST_F(MenusGL, PlayGameMenuLaysOutTheTierBoxes) {
    const char* icons[] = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};
    for (const char* i : icons) picture(std::string("media/textures/") + i + "_icon.png", BLUE);
    picture("media/textures/gosubackground.png", GREY);
    // A picture of all zeros adds nothing when blended, so the flare cannot change the colours
    // sampled below.
    picture("media/textures/sunflare.png", {0, 0, 0, 0});
    noLabels();
    PlayGameMenu menu;
    // The highest tier is 3 and tiers count from 0, which gives the four boxes checked below.
    menu.setMaxDifficultyLevel(3);
    menu.state = PlayGameMenu::TIER_PAGE;
    // The page is set fully slid in and drawn with no time passing, so the boxes stand at their
    // final places.
    menu.pageSlide = 1;
    clearVirtualScreen();
    menu.draw(0);
    // Three rows (1, 2 and 1 box): centres y 535, 365, 195; a row of one at
    // x = w/2 + 30, of two at w/2 - 85 and w/2 + 145.
    const float w = device->fakeWidth;
    // The sample is 60 left of and 40 above each box's centre, on the icon. With w = 1023 the
    // first is at (481.5, 575).
    for (auto c : {std::make_pair(w / 2 + 30, 535.0f), {w / 2 - 85, 365.0f}, {w / 2 + 145, 365.0f}, {w / 2 + 30, 195.0f}})
        EXPECT_TRUE(is(c.first - 60, c.second + 40, 0, 0, 255)) << c.first << ", " << c.second;
    // Where a second box of the bottom row would be, the grey background has to show.
    EXPECT_TRUE(is(w / 2 - 85, 195 + 40, 100, 100, 100)) << "no fifth box";
}

TEST_F(MenusGL, LevelBrowserNoticesAndTheDownloadPopup) {
    for (const char* t : {"Tutorials", "Noob"}) ASSERT_TRUE(createDirectories(std::string("lev/") + t));
    LevelSelect ls;
    ls.keysReleased = true;
    clearVirtualScreen();
    ls.draw(0.01f);
    const float w = device->fakeWidth;
    // With w = 1023 this comes to about 748, the middle of the preview box in virtual units.
    const float cx = (498 + 250) * (w / 767) * 0.75f;
    EXPECT_EQ(LevelSelect::PREVIEW_NONE, ls.previewState);
    EXPECT_TRUE(anyReddish(cx - 212, cx - 212 + 40, 520)) << "SELECT";
    EXPECT_TRUE(anyReddish(cx - 62, cx - 22, 408)) << "LEVEL, 150 right and 112.5 down";
    clearVirtualScreen();
    ls.previewState = LevelSelect::PREVIEW_LOCKED;
    ls.draw(0.01f);
    EXPECT_TRUE(anyReddish(cx - 20, cx + 20, 448)) << "LOCKED, centred on the box";
    // Half of 45 is 22.5, so the text ends short of the strip from 25 to 30 left of the centre.
    EXPECT_FALSE(anyReddish(cx - 30, cx - 25, 448)) << "LOCKED is 45 wide";
    // The place where SELECT stood must now be empty: the notices replace each other.
    EXPECT_FALSE(anyReddish(cx - 212, cx - 212 + 40, 520));

    // A download: the popup shows until the job is done, then the list is rebuilt.
    ls.state = LevelSelect::DOWNLOAD;
    // Called directly to clear the status flags. Were done still true, the popup would have no
    // running job to wait for.
    fakeDownload({});
    g_syncScoresStatus.setStatus("Downloading 1 of 1");
    // Ten frames of 0.02 make 0.2 seconds, by which time the popup must be fully opaque.
    for (int i = 0; i < 10; ++i) {
        clearVirtualScreen();
        ls.draw(0.02f);
    }
    EXPECT_EQ(LevelSelect::DOWNLOAD, ls.state);
    EXPECT_EQ(1, ls.statusPopup.alpha);
    EXPECT_TRUE(reddish(w / 2, 360 + 95 - 45)) << "the popup's red title";
    // Made after the browser first read its folders, so the name can only show up if the list is
    // read again.
    ASSERT_TRUE(createDirectories("lev/Extra"));
    g_syncScoresStatus.done = true;
    // The popup needs some frames to close. The limit of ten turns one that never closes into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 10 && ls.state == LevelSelect::DOWNLOAD; ++i) ls.draw(0.02f);
    EXPECT_EQ(LevelSelect::IDLE, ls.state);
    bool listed = false;
    for (auto& item : ls.items) listed |= item.name == "Extra";
    EXPECT_TRUE(listed);
}

TEST_F(MenusGL, MainMenuSyncRunsUntilThePopupCloses) {
    MainMenu m;
    m.menu.selection = 1;
    press(13);
    // Enter on row 1 returns that row's number and also starts the sync through the replaced hook.
    EXPECT_EQ(1, m.update(0.01f));
    release(13);
    EXPECT_EQ(1, syncStarts);
    device->frameLength = 0.02f;
    for (int i = 0; i < 10; ++i) {
        clearVirtualScreen();
        m.draw(0.02f);
    }
    EXPECT_LT(m.logoDrop, 130);
    EXPECT_EQ(MainMenu::SYNCING, m.state);
    press(27);  // Escape cancels the sync, it does not leave
    // The key is read while drawing: cancelled is already set here, before update() runs again.
    m.draw(0.02f);
    release(27);
    EXPECT_TRUE(g_syncScoresStatus.cancelled);
    // While the sync state lasts, update() reports no choice.
    EXPECT_EQ(-1, m.update(0.01f));
    g_syncScoresStatus.done = true;
    for (int i = 0; i < 10 && m.state == MainMenu::SYNCING; ++i) m.draw(0.02f);
    EXPECT_EQ(MainMenu::TAKING_INPUT, m.state);
}

TEST_F(MenusGL, OtherScreensDrawTheirTitles) {
    picture("media/textures/gosubackground.png", GREY);
    const float w = device->fakeWidth;
    {
        OptionsMenu m;
        clearVirtualScreen();
        m.draw(0.01f);
        EXPECT_TRUE(reddish(372, 605)) << "OPTIONS";
    }
    {
        VideoOptionsMenu m;
        clearVirtualScreen();
        m.draw();
        ASSERT_EQ(7u, m.menu.items.size());
        EXPECT_TRUE(reddish(w / 2 - 20, 605)) << "VIDEO OPTIONS, centred";
    }
    {
        PlayerSelectMenu m;
        clearVirtualScreen();
        m.draw(0.01f);
        EXPECT_TRUE(reddish(w / 2 - 10, 634)) << "CHOOSE PROFILE, centred";
        m.state = PlayerSelectMenu::PLAYER_ENTER_NAME;
        m.entry.text = "abc";
        clearVirtualScreen();
        m.draw(0.01f);
        // A glyph is a solid box, so one point inside the first letter gives the text colour. With
        // w = 1023 it lies at about x = 390.
        EXPECT_TRUE(is(w * 385 / 1024 + 5, 365, 128, 166, 255)) << "the entry in the prompt's blue";
    }
}

TEST_F(MenusGL, VideoApplyInAWindowShowsTheCursor) {
    VideoOptionsMenu m;
    m.draw();
    // The same size as the fixture's window, but no longer fullscreen as in the defaults from
    // SetUp().
    g_config.setInt("Video", "width", 640);
    g_config.setInt("Video", "height", 480);
    g_config.setInt("Video", "fullscreen", 0);
    m.menu.selection = VideoOptionsMenu::APPLY;
    // Set by hand so that the check below proves Apply hides it.
    m.tip.shown = true;
    press(13);
    EXPECT_EQ(-1, m.update(0.01f));
    release(13);
    // SDL_QUERY reports the cursor's state without changing it.
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_FALSE(m.tip.shown);
    EXPECT_EQ(r->anisotropy, g_config.getFloat("Video", "anisotropicfiltering"));
}

TEST_F(MenusGL, SavedRunPanelNamesTheLevelFromTheTiersOrder) {
    ASSERT_TRUE(createDirectories("lev/Noob"));
    // The level's name comes from the file name without its ending. The one-byte content is no
    // real level.
    ASSERT_TRUE(vwtest::TempDirTest::writeFile("lev/Noob/An Extremely Long Level Name That Goes On.quib", "x"));
    picture("media/textures/tutorialtextbox.png", BLUE);
    picture("media/textures/sunflare.png", {0, 0, 0, 0});
    MainGame run;
    // The resources now point at a local object, so the pointer must be cleared before the test
    // returns. An ASSERT between here and the last line would leave it dangling.
    globalResources()->mainGame = &run;
    PlayerProfile& player = globalResources()->profileManager.getCurrentProfile();
    // Save slot 1 belongs to the tier chosen below, and level 0 is the only file in that tier's
    // folder.
    player.saves[1].levelIndex = 0;
    player.saves[1].lives = 1;
    PlayGameMenu menu;
    menu.setMaxDifficultyLevel(1);
    menu.state = PlayGameMenu::STARTING;
    menu.pageSlide = 1;
    menu.chosenDifficulty = 1;
    menu.hasSavedGame = true;
    menu.startTimer = 0.5f;
    clearVirtualScreen();
    for (int frame = 0; frame < 3; ++frame) menu.draw(0);
    // The shared run is left alone: showing a saved run starts none, and a
    // browser level played next must not count as a campaign level.
    EXPECT_FALSE(run.active);
    EXPECT_EQ(-1, run.difficulty);
    EXPECT_EQ("An Extremely Long Level Name That Goes On", menu.tierOrder.getMapName(0));
    // About 380 units wide, with 309 to the box's right edge after "Level: ".
    const float cx = device->fakeWidth / 2;
    EXPECT_TRUE(is(cx + 190, 210, 0, 0, 255)) << "the panel's box";
    // The name is squeezed into the box: nothing of it beyond x = cx + 194.
    bool inside = true, drawn = false;
    // The box is pure blue, so a high red value can only come from the letters. Both checks are
    // needed: without the second, a name that is not drawn at all would pass. Fitting 380 units
    // into 309 means a scale of about 0.81.
    for (float y = 470; y < 520; y += 1) {
        if (at(cx + 197, y)[0] > 200) inside = false;
        for (float x = cx + 150; x < cx + 190; x += 1) drawn |= at(x, y)[0] > 200;
    }
    EXPECT_TRUE(inside);
    EXPECT_TRUE(drawn) << "the name reaches the end of its room";
    // Has to happen while run still exists.
    globalResources()->mainGame = nullptr;
}

TEST_F(MenusGL, AnisotropyRowStepsAgainstTheDriversMaximum) {
    const float m = r->maxAnisotropy;
    // With a maximum below 2 there is no step between Off and the maximum to test.
    if (m < 2) GTEST_SKIP() << "the driver offers no anisotropic filtering";
    VideoOptionsMenu menu;
    menu.draw();
    EXPECT_EQ(0u, menu.menu.disabled.count(VideoOptionsMenu::ANISOTROPY));
    menu.menu.selection = VideoOptionsMenu::ANISOTROPY;
    // Left and Right wrap around at the ends, and each press is released so that the next counts
    // as a new one.
    press(SDLK_LEFT);  // down from Off: the maximum
    menu.update(0.01f);
    release(SDLK_LEFT);
    EXPECT_EQ(m, g_config.getFloat("Video", "anisotropicfiltering"));
    press(SDLK_RIGHT);  // up from the maximum: Off
    menu.update(0.01f);
    release(SDLK_RIGHT);
    EXPECT_EQ(0, g_config.getFloat("Video", "anisotropicfiltering"));
    press(SDLK_RIGHT);
    menu.update(0.01f);
    release(SDLK_RIGHT);
    // The first step above Off is 2.
    EXPECT_EQ(2, g_config.getFloat("Video", "anisotropicfiltering"));
    menu.draw();
    // The label is read after another draw, and the value appears without decimals.
    EXPECT_EQ("Anisotropic Filtering: 2", menu.menu.items[3].text);
    // Apply sets the renderer's level and stores what it took.
    menu.menu.selection = VideoOptionsMenu::APPLY;
    g_config.setInt("Video", "width", 640);
    g_config.setInt("Video", "height", 480);
    g_config.setInt("Video", "fullscreen", 0);
    press(13);
    menu.update(0.01f);
    release(13);
    // The renderer takes the new level only through Apply; the key presses above were checked in
    // the config alone.
    EXPECT_EQ(2, r->anisotropy);
    EXPECT_EQ(2, g_config.getFloat("Video", "anisotropicfiltering"));
}
