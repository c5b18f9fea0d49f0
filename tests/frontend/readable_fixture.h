#pragma once
// The fixture of the readability tests: the real device with the media the
// build generates (pictures, fonts, models and levels from the staging folder),
// and a check that draws a screen once as shown and once with every font's
// glyph page swapped for a transparent one. The text is what changed between
// the two and has the text's colour; its contrast is measured on the frame
// without the text. Each checked screen is saved as a bitmap in the test's
// folder (kept when the test fails), or in $VW_SHOTS_DIR when that is set.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmapfont.h"
#include "continuemenu.h"
#include "device.h"
#include "fileninja.h"
#include "frontendonline.h"
#include "frontendsound.h"
#include "game.h"
#include "gl_device_test.h"
#include "globalconfig.h"
#include "image.h"
#include "levelendmenu.h"
#include "leveltext.h"
#include "maingame.h"
#include "matrix4.h"
#include "playerprofile.h"
#include "playerselectmenu.h"
#include "playgamemenu.h"
#include "profilemanager.h"
#include "quiblevel.h"
#include "rendereropengl.h"
#include "resourcelist.h"
#include "shipmenu.h"
#include "soundswitch.h"
#include "syncscoresstatus.h"
#include "syncscoresstatusrenderer.h"
#include "text_contrast.h"
#include "utils.h"

namespace readable {

using Ink = std::function<bool(const unsigned char*)>;

// Pixels within `tolerance` of one colour, as the text's full-cover pixels are.
inline Ink colour(int red, int green, int blue, int tolerance = 40) {
    return [=](const unsigned char* p) {
        return std::abs(p[0] - red) <= tolerance && std::abs(p[1] - green) <= tolerance &&
               std::abs(p[2] - blue) <= tolerance;
    };
}

// A rectangle of virtual-screen units.
struct Box {
    float x0, y0, x1, y1;
    Box inset(float d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
};

struct Text {
    std::string what;
    Ink ink;
    Box artwork;  // the inner rectangle of the picture the text belongs on
    // Where to look for the text; by default the artwork and 60 units around it.
    Box search{0, 0, 0, 0};
    // Above 0: the artwork is the text's own surroundings, the rectangle
    // around its pixels in `search` grown by this many units (within `search`).
    float around = 0;
    // The lowest WCAG contrast that reads: 3 for large text (titles).
    double bound = 4.5;
    // The bound holds for the text's typical pixel too (TextReading::typical),
    // not only for its strongest one.
    bool typicalToo = false;
};

inline void noSound(int, float) {}
inline void noJob() {}
inline void noLogin(const MD5Hash&, const MD5Hash&, bool) {}
inline void noDownload(const std::vector<ReplayUploadInfo>&) {}

class ReadableGL : public vwtest::GLDeviceTest {
protected:
    ReadableGL() {
        width_ = 1024;
        height_ = 768;
    }

    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_config.defaultFloat("Sound", "musicvolume", 0.6f);
        g_config.defaultFloat("Video", "anisotropicfiltering", 0.0f);
        mountTempDir();
        if (HasFatalFailure()) return;
        ASSERT_EQ(device->fileNinja->addSearchPath(std::string(VW_MEDIA_STAGE) + "/", "_directory"), 0);
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        savedSound = frontendMenuSound;
        frontendMenuSound = noSound;
        savedOnline = frontendOnline;
        frontendOnline = FrontendOnline{noJob, noLogin, noDownload};
        g_syncScoresStatus.done = true;
        savedDisable = disableAllSounds;
        disableAllSounds = true;
        createGlobalResources();
        ResourceList* res = globalResources();
        res->namedReplaysRoot = "lev/Named Replays";
        res->unnamedReplaysRoot = "unnamedreplays";
        loadGlobalResources();
        res->calcMatrices();
        ASSERT_TRUE(res->allcapsFont && res->allcapsFont->texture) << "the generated fonts were loaded";
        device->frameLength = 0;  // pulses and glides stand still between the two frames
    }
    void TearDown() override {
        if (device) {
            if (savedSound) frontendMenuSound = savedSound;
            frontendOnline = savedOnline;
            disableAllSounds = savedDisable;
            hideText(false);
            blank = Qor::SmartPtr<Qor::Texture>();
            pages.clear();
            if (globalResources()) freeGlobalResources();
        }
        g_config = Qor::INIParse();
        GLDeviceTest::TearDown();
    }

    void overlay() {
        glViewport(0, 0, width_, height_);
        r->setMatrix(Qor::PROJECTION,
                     Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -1000, 1000));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glClearColor(0, 0, 0, 1);
        r->clearScreen(true, true, false);
    }

    // Every font draws nothing while `hidden`: its glyph page becomes one
    // transparent texel, and the glyphs keep their sizes.
    void hideText(bool hidden) {
        ResourceList* res = globalResources();
        Qor::SmartPtr<Qor::BitmapFont>* fonts[] = {&res->basicFont, &res->smallBasicFont, &res->aircutFont,
                                                   &res->allcapsFont, &res->allcapsSmallFont};
        if (!blank && !hidden) return;
        if (!blank) {
            SDL_Surface* s =
                SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
            std::memset(s->pixels, 0, 4);
            Qor::Image image;
            image.surface = s;
            blank = r->createTexture(&image, "transparent glyphs");
            SDL_FreeSurface(s);
            for (auto* f : fonts) pages.push_back((*f)->texture);
        }
        for (size_t i = 0; i < pages.size(); ++i) (*fonts[i])->texture = hidden ? blank : pages[i];
    }

    vwtest::PixelRect pixels(const Box& b) const {
        auto wx = [&](float x) { return (int)std::lround(x * width_ / device->fakeWidth); };
        auto wy = [&](float y) { return (int)std::lround(y * height_ / (device->fakeHeight + 1)); };
        return {wx(b.x0), wy(b.y0), wx(b.x1), wy(b.y1)};
    }

    struct Frames {
        std::vector<unsigned char> shown, ground;
    };
    // Draws the screen with and without its text and checks every text on it;
    // the two frames.
    Frames check(const std::string& screen, const std::function<void()>& draw,
                 const std::vector<Text>& texts) {
        const Frames frames = drawTwice(screen, draw);
        measure(screen, frames, texts);
        return frames;
    }
    // The screen as shown and without its text.
    Frames drawTwice(const std::string& screen, const std::function<void()>& draw) {
        Frames frames;
        hideText(false);
        draw();
        frames.shown = readFrame();
        saveShot(screen, frames.shown);
        hideText(true);
        draw();
        frames.ground = readFrame();
        hideText(false);
        return frames;
    }
    void measure(const std::string& screen, const Frames& frames, const std::vector<Text>& texts) {
        const vwtest::TextFrame frame{&frames.shown, &frames.ground, width_, height_};
        for (const Text& t : texts) {
            SCOPED_TRACE(screen + ": " + t.what);
            vwtest::PixelRect box = pixels(t.artwork);
            // Search well beyond the artwork for text that runs out of it.
            const vwtest::PixelRect search =
                t.search.x1 > t.search.x0
                    ? pixels(t.search)
                    : vwtest::PixelRect{box.x0 - 60, box.y0 - 60, box.x1 + 60, box.y1 + 60};
            if (t.around > 0) {
                box = vwtest::inkBounds(frame, search, t.ink,
                                        (int)std::lround(t.around * width_ / device->fakeWidth));
                box = {std::max(box.x0, search.x0), std::max(box.y0, search.y0), std::min(box.x1, search.x1),
                       std::min(box.y1, search.y1)};
            }
            const vwtest::TextReading reading = vwtest::readText(frame, box, search, t.ink, 1);
            EXPECT_GT(reading.inkPixels, 5) << "the text was drawn";
            EXPECT_EQ(0, reading.inkOutside) << "pixels of text outside its artwork";
            EXPECT_GE(reading.worst, t.bound) << "WCAG contrast against the artwork, lowest at window pixel ("
                                          << reading.worstX << ", " << reading.worstY << ")";
            if (t.typicalToo)
                EXPECT_GE(reading.typical, t.bound) << "WCAG contrast of the text's typical pixel";
            std::printf("%-28s %-24s contrast %5.2f (typical %5.2f), %d of %d text pixels outside\n",
                        screen.c_str(), t.what.c_str(), reading.worst, reading.typical, reading.inkOutside,
                        reading.inkPixels);
        }
    }

    // The frame as a bitmap named after the screen.
    void saveShot(const std::string& screen, const std::vector<unsigned char>& rgba) const {
        const char* dir = std::getenv("VW_SHOTS_DIR");
        std::string name = screen;
        for (char& c : name)
            if (!std::isalnum((unsigned char)c)) c = '_';
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, width_, height_, 32, 0xFF, 0xFF00, 0xFF0000, 0);
        if (!s) return;
        for (int y = 0; y < height_; ++y)  // the frame's rows run bottom up
            std::memcpy((unsigned char*)s->pixels + (size_t)y * s->pitch,
                        &rgba[(size_t)(height_ - 1 - y) * width_ * 4], (size_t)width_ * 4);
        SDL_SaveBMP(s, ((dir && *dir ? std::string(dir) : tempDir()) + "/" + name + ".bmp").c_str());
        SDL_FreeSurface(s);
    }

    // The current player has a saved run in the Noob tier.
    void savedGame(MainGame& run) {
        globalResources()->mainGame = &run;
        PlayerProfile& player = globalResources()->profileManager.getCurrentProfile();
        player.saves[1].levelIndex = 0;
        player.saves[1].lives = 3;
    }
    // Inside the panel's border.
    Box savedGamePanel() const {
        const float cx = device->fakeWidth / 2;
        return Box{cx - 200, 199, cx + 200, 569}.inset(10);
    }
    // Where row i (Continue, Start New) of the panel's menu is, from the
    // panel's layout: the menu hangs below the four lines of the saved run.
    Box savedGameRow(int i) const {
        const float cx = device->fakeWidth / 2;
        const float L = globalResources()->basicFont->charset.lineHeight;
        const float y = 514 - 1.4f * L - 3 * (4 + L) - (L + 8) + ShipMenu().cursorHeight(i);
        return Box{cx - 60, y - 30, cx + 200, y + 30};
    }
    // The play-game menu starting that tier: the panel offers to continue.
    std::function<void()> drawSavedGamePanel = [this] {
        PlayGameMenu menu;
        menu.setMaxDifficultyLevel(1);
        menu.state = PlayGameMenu::STARTING;
        menu.pageSlide = 1;
        menu.chosenDifficulty = 1;
        menu.hasSavedGame = true;
        menu.startTimer = 0.5f;
        overlay();
        menu.draw(0);
    };

    // A local player, Alice, who is current, and an online one, Bobby.
    void twoPlayers() {
        ProfileManager& profiles = globalResources()->profileManager;
        PlayerProfile local, online;
        local.name = "Alice";
        online.name = "Bobby";
        online.online = 1;
        local.buildGUID();
        online.buildGUID();
        profiles.profiles = {local, online};
        profiles.currentProfile = 0;
    }

    // The player list with its tip shown in the bottom right corner.
    std::function<void()> drawTipBox = [this] {
        PlayerSelectMenu menu;
        menu.onlineTip.shown = true;
        menu.onlineTip.animation = 1;
        overlay();
        menu.draw(0);
    };

    Qor::SmartPtr<Qor::Texture> blank;
    std::vector<Qor::SmartPtr<Qor::Texture>> pages;
    void (*savedSound)(int, float) = nullptr;
    FrontendOnline savedOnline{};
    bool savedDisable = false;
};

}  // namespace readable
