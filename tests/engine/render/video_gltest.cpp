// Texture upload and rebuild on the real driver (row alignment, narrow textures,
// a simulated context loss), anisotropic filtering, extension lookup, and video
// mode changes with their 640x480 fallback.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <sstream>

#include "draw2d.h"
#include "gl_device_fixture.h"
#include "soundswitch.h"
#include "textureopengl.h"
#include "windowicon.h"

using namespace Qor;
using vwtest::near;

namespace {

// Fixture for tests that make textures from known bytes, disturb the context or the video mode,
// and then check what survived: the texels read back, the GL state, and the pixels of a drawn
// quad.
class VideoGL : public vwtest::DeviceGLTest {
protected:
    static TextureOpenGL* gl(const SmartPtr<Texture>& t) { return static_cast<TextureOpenGL*>(t.get()); }
    static float anisotropyOf(const SmartPtr<Texture>& t) {
        // The query reads whichever texture is bound, so t is bound first and stays bound. A
        // texture whose filtering was never set reports 1, GL's initial value.
        glBindTexture(GL_TEXTURE_2D, gl(t)->glId);
        float v = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &v);
        return v;
    }
    static void expectDefaultAlignment() {
        GLint pack = 0, unpack = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        // 4 is GL's own default. Code that lowers the alignment for tightly packed rows has to put
        // it back, or later transfers of padded rows would be skewed.
        EXPECT_EQ(pack, 4);
        EXPECT_EQ(unpack, 4);
    }
    // Draws the 2 x 2 test texture over (0, 0)-(200, 200) and checks its texels.
    void expectQuadDraws(const SmartPtr<Texture>& t) {
        // Projection and texturing are set on every call, since a mode change may have left a
        // fresh context with default state.
        ortho2D();
        glEnable(GL_TEXTURE_2D);
        t->bind();
        drawRectangle(Vector2<float>(0, 0), Vector2<float>(200, 200));
        // Left on, texturing would also colour plain rectangles drawn later.
        glDisable(GL_TEXTURE_2D);
        // Each texel covers 100 x 100 pixels, so (50, 50) and (150, 150) are texel centres, where
        // filtering mixes in no neighbour. The first texel, red, is at the lower left and the
        // last, white, at the upper right.
        EXPECT_TRUE(near(pixel(50, 50), 255, 0, 0));
        EXPECT_TRUE(near(pixel(150, 150), 255, 255, 255));
    }
};

// Four opaque texels, first row red and green, second row blue and white. Every corner differs, so
// a flipped or shifted picture shows.
const std::vector<unsigned char> QUAD_RGBA = {255, 0, 0,   255, 0,   255, 0,   255,
                                              0,   0, 255, 255, 255, 255, 255, 255};

}  // namespace

TEST_F(VideoGL, FirstUploadReadsSdlsPaddedRows) {
    // 2 x 2 RGB: SDL pads each 6-byte row to 8.
    std::vector<unsigned char> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Read as tight rows, the second row would start at byte 6, in the padding, and come out two
    // bytes off. All twelve values differ, so such a shift cannot go unnoticed.
    SmartPtr<Texture> t = textureFromBytes("rgb", 3, 2, 2, rgb, false);
    EXPECT_EQ(readTexture(gl(t)), rgb);
    expectDefaultAlignment();
}

TEST_F(VideoGL, NarrowTexturesSurviveReadBackAndAContextLoss) {
    // One and two texels wide, in each format; with the default alignment the
    // read-back would write past the tight copies (the sanitizer would report it).
    struct Case {
        // The first case holds 4 bytes in all, but at an alignment of 4 its rows start 4 bytes
        // apart, and the last one would be written at offset 12.
        int bpp, w, h;
        bool mip;
    } cases[] = {{1, 1, 4, false}, {2, 2, 2, false}, {3, 1, 2, false},
                 {4, 1, 1, true},  {1, 2, 8, true},  {3, 2, 4, true}};
    std::vector<SmartPtr<Texture>> textures;
    std::vector<std::vector<unsigned char>> before;
    int n = 0;
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes((size_t)c.w * c.h * c.bpp);
        // The pattern differs from case to case, so swapped textures are caught: the first case
        // starts with 17, the second with 48.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(17 * (i + 1) + 31 * n);
        textures.push_back(textureFromBytes("narrow" + std::to_string(n++), c.bpp, c.w, c.h, bytes, c.mip));
        before.push_back(readTexture(gl(textures.back())));
        EXPECT_EQ(before.back(), bytes) << "sizes are powers of two, so level 0 is the picture itself";
    }
    // Has no pixels to copy or upload; it checks that caching and restoring step over such a
    // texture.
    SmartPtr<Texture> blank = r->createTexture(nullptr, "blank");

    // Has to come before the names are deleted, because the copies it takes are then the only
    // place the pixels exist.
    r->cacheTextures();
    expectDefaultAlignment();
    for (size_t i = 0; i < textures.size(); ++i) {
        TextureOpenGL* t = gl(textures[i]);
        ASSERT_NE(t->pixels, nullptr);
        // The copy has no padding, so its length is exactly width x height x bytes per pixel.
        EXPECT_EQ(std::vector<unsigned char>(t->pixels, t->pixels + before[i].size()), before[i]) << i;
    }

    // What a lost context leaves: none of the names exist any more.
    for (auto& t : textures) glDeleteTextures(1, &gl(t)->glId);
    r->restoreTextures();
    expectDefaultAlignment();
    for (size_t i = 0; i < textures.size(); ++i) {
        TextureOpenGL* t = gl(textures[i]);
        // A name counts as a texture only once it has been bound, so this shows that the restore
        // really built one.
        EXPECT_TRUE(glIsTexture(t->glId)) << i;
        // The copy is given up once the pixels are back in GL.
        EXPECT_EQ(t->pixels, nullptr);
        EXPECT_EQ(readTexture(t), before[i]) << i;
        EXPECT_EQ(t->mipmapped, cases[i].mip);
    }
    EXPECT_EQ(gl(blank)->glId, 0u) << "a texture without image stays without image";
}

TEST_F(VideoGL, RecoveryFromALostContextRebuildsTexturesWithTheCappedAnisotropy) {
    SmartPtr<Texture> t = textureFromBytes("quad", 4, 2, 2, QUAD_RGBA, false);
    SmartPtr<Texture> mip = textureFromBytes("mip", 4, 2, 2, QUAD_RGBA, true);
    // Noted before the fields are overwritten, as the only record of what this driver offers.
    float driverMax = r->maxAnisotropy;
    r->cacheTextures();
    glDeleteTextures(1, &gl(t)->glId);
    glDeleteTextures(1, &gl(mip)->glId);
    // Both values lie above the cap of 1024, so neither can pass the checks below unless it is
    // worked out afresh. On a driver offering 16, for example, both must end at 16.
    r->maxAnisotropy = 5000;  // whatever the lost context had
    r->anisotropy = 3000;
    r->recoverLostContext();
    EXPECT_EQ(r->maxAnisotropy, std::min(driverMax, 1024.0f)) << "queried again, capped as at start-up";
    EXPECT_EQ(r->anisotropy, r->maxAnisotropy) << "lowered to what the new context offers";
    EXPECT_TRUE(glIsTexture(gl(t)->glId));
    EXPECT_EQ(anisotropyOf(mip), r->anisotropy) << "mip-mapped textures come back filtered";
    EXPECT_EQ(anisotropyOf(t), 1);
    expectDefaultAlignment();
    // Recovery must also leave a context that can draw, not just valid texture names.
    expectQuadDraws(t);
}

TEST_F(VideoGL, ResizeKeepsTexturesDrawableAndUpdatesSizes) {
    SmartPtr<Texture> t = textureFromBytes("quad", 4, 2, 2, QUAD_RGBA, false);
    SmartPtr<Texture> mip = textureFromBytes("quadmip", 4, 2, 2, QUAD_RGBA, true);
    // Kept to tell afterwards whether the texture was rebuilt; the answer is only recorded and
    // fails nothing.
    unsigned int before = gl(t)->glId;
    r->resizeVideo(400, 225, false);
    // Whether the driver kept the context decides the path; both must work.
    RecordProperty("contextKept", gl(t)->glId == before && glIsTexture(before) ? "yes" : "no");
    EXPECT_EQ(r->width, 400);
    EXPECT_EQ(r->height, 225);
    // The virtual height stays 768 and the width follows the window's shape: 768 x 400 / 225 - 1 =
    // 1364.333.
    EXPECT_NEAR(device->fakeWidth, 1364.333f, 1e-3);
    Vector2<float> p, s;
    r->getViewPort(p, s);
    EXPECT_EQ(s, Vector2<float>(400, 225));
    EXPECT_EQ(SDL_GetVideoSurface()->w, 400);
    EXPECT_EQ(gl(t)->pixels, nullptr) << "the copies are dropped either way";
    expectQuadDraws(t);
    expectQuadDraws(mip);
    expectDefaultAlignment();
}

TEST_F(VideoGL, FullScreenAndBackKeepsTexturesDrawable) {
    SmartPtr<Texture> t = textureFromBytes("quad", 4, 2, 2, QUAD_RGBA, false);
    r->resizeVideo(1280, 1024, true);  // the whole Xvfb screen
    ASSERT_EQ(SDL_GetVideoSurface()->w, 1280);
    EXPECT_TRUE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    expectQuadDraws(t);
    // The way back is a second mode change, so copies dropped after the first have to be taken
    // again.
    r->resizeVideo(320, 240, false);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 320);
    EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    expectQuadDraws(t);
}

TEST_F(VideoGL, ResizeToARefusedModeFallsBackTo640x480AndLeavesTheConfiguration) {
    SmartPtr<Texture> t = textureFromBytes("quad", 4, 2, 2, QUAD_RGBA, false);
    r->resizeVideo(4096, 4096, true);  // larger than the 1280x1024 virtual screen
    EXPECT_EQ(SDL_GetVideoSurface()->w, 640);
    EXPECT_EQ(SDL_GetVideoSurface()->h, 480);
    EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN);
    EXPECT_EQ(r->width, 640);
    // The virtual width follows the mode in use, not the square one asked for: 768 x 640 / 480 - 1
    // = 1023.
    EXPECT_NEAR(device->fakeWidth, 1023, 1e-3);
    EXPECT_EQ(g_config.getInt("Video", "width"), -1) << "the configuration is not changed here";
    // A refused mode at start-up is written to the file; a refused resize must not even create it.
    EXPECT_FALSE(fileExists("config.ini"));
    expectQuadDraws(t);
}

TEST_F(VideoGL, AnisotropyIsCappedAndAppliesToMipMappedTexturesOnly) {
    ASSERT_GE(r->maxAnisotropy, 2) << "Mesa offers anisotropic filtering";
    EXPECT_LE(r->maxAnisotropy, 1024);
    EXPECT_EQ(r->anisotropy, 0);
    SmartPtr<Texture> mip = textureFromBytes("mip", 4, 2, 2, QUAD_RGBA, true);
    SmartPtr<Texture> plain = textureFromBytes("plain", 4, 2, 2, QUAD_RGBA, false);

    // The request is cut to what the driver offers and reaches textures that already exist: with a
    // maximum of 16, 64 becomes 16.
    r->setAnisotropy(64);
    EXPECT_EQ(r->anisotropy, std::min(64.0f, r->maxAnisotropy));
    EXPECT_EQ(anisotropyOf(mip), r->anisotropy);
    EXPECT_EQ(anisotropyOf(plain), 1);

    r->setAnisotropy(1);
    EXPECT_EQ(r->anisotropy, 0) << "1 is stored as off";
    // Switching off has to reset existing textures too, not just the stored setting.
    EXPECT_EQ(anisotropyOf(mip), 1);

    // This time the setting comes first, so it is the upload of a new texture that must apply it.
    r->setAnisotropy(2);
    SmartPtr<Texture> mip2 = textureFromBytes("mip2", 4, 2, 2, QUAD_RGBA, true);
    SmartPtr<Texture> plain2 = textureFromBytes("plain2", 4, 2, 2, QUAD_RGBA, false);
    EXPECT_EQ(anisotropyOf(mip2), 2);
    EXPECT_EQ(anisotropyOf(plain2), 1);

    float max = r->maxAnisotropy;
    // With a maximum of 1 the call returns without touching the setting, so the earlier 2 remains
    // rather than 0.
    r->maxAnisotropy = 1;  // a driver without useful anisotropy
    r->setAnisotropy(8);
    EXPECT_EQ(r->anisotropy, 2) << "nothing changes";
    r->maxAnisotropy = max;
}

TEST_F(VideoGL, CheckExtensionMatchesWholeWordsAndHonoursTheTestSwitch) {
    // The driver returns one string of names separated by spaces; reading it by words also copes
    // with a space at the end.
    std::istringstream words((const char*)glGetString(GL_EXTENSIONS));
    std::vector<std::string> all;
    for (std::string w; words >> w;) all.push_back(w);
    // With two words at least, the first and the last are different cases.
    ASSERT_GE(all.size(), 2u);
    EXPECT_TRUE(RendererOpenGL::checkExtension(all.front()));
    EXPECT_TRUE(RendererOpenGL::checkExtension(all.back())) << "the last word counts too";
    // Cutting the last letter gives a name that a plain substring search would still find.
    EXPECT_FALSE(RendererOpenGL::checkExtension(all.back().substr(0, all.back().size() - 1)))
        << "a word that only begins with the name is no match";
    EXPECT_FALSE(RendererOpenGL::checkExtension(""));
    EXPECT_FALSE(RendererOpenGL::checkExtension("GL_no_such_extension"));

    // Shows that the driver has the extension, so the refusal below can only come from the hidden
    // set. A failure here returns before the set is changed.
    ASSERT_TRUE(RendererOpenGL::checkExtension("GL_ARB_vertex_buffer_object"));
    RendererOpenGL::hiddenExtensions.insert("GL_ARB_vertex_buffer_object");
    EXPECT_FALSE(RendererOpenGL::checkExtension("GL_ARB_vertex_buffer_object"));
    // The set is static and outlives the test, so it must be emptied or later tests would miss the
    // extension too.
    RendererOpenGL::hiddenExtensions.clear();
}

namespace {

// Asks for a full-screen mode larger than Xvfb's 1280x1024 screen.
class StartUpFallbackGL : public vwtest::DeviceGLTest {
public:
    // Set in the constructor because the window is opened in SetUp, which runs after it.
    StartUpFallbackGL() {
        width_ = 1920;
        height_ = 1080;
        fullscreen_ = true;
    }
};

}  // namespace

TEST_F(StartUpFallbackGL, RefusedModeOpensA640x480WindowAndStoresIt) {
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 640);
    EXPECT_EQ(screen->h, 480);
    EXPECT_FALSE(screen->flags & SDL_FULLSCREEN);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);
    // 768 x 4 / 3 - 1 = 1023, where 1920 x 1080 would have given about 1364.3.
    EXPECT_NEAR(device->fakeWidth, 1023, 1e-3) << "not the 16:9 width that was asked for";
    EXPECT_EQ(g_config.getInt("Video", "width"), 640);
    EXPECT_EQ(g_config.getInt("Video", "height"), 480);
    EXPECT_EQ(g_config.getInt("Video", "fullscreen"), 0);

    // The next start reads the fallback back.
    INIParse saved;
    // A separate object reads the file, so these values cannot come from the configuration in
    // memory.
    ASSERT_TRUE(saved.readFile("config.ini"));
    EXPECT_EQ(saved.getInt("Video", "width"), 640);
    EXPECT_EQ(saved.getInt("Video", "height"), 480);
    EXPECT_EQ(saved.getInt("Video", "fullscreen"), 0);
    EXPECT_EQ(saved.getInt("Sound", "frequency"), 44100) << "the whole configuration is written";
}

TEST_F(VideoGL, AudioOpensAtTheConfiguredFrequencyAndTheIconIsSet) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // The return value is the number of times the device was opened, so 1 also rules out a second
    // opening.
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 44100);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
    EXPECT_FALSE(disableAllSounds);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 16);
}

namespace {

// No audio device: the game goes on silent.
class NoAudioGL : public vwtest::DeviceGLTest {
protected:
    void SetUp() override {
        // Must be set before the base set-up, which starts the audio. The working dummy driver is
        // put back right after, since the environment is shared by all tests in the process.
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        vwtest::DeviceGLTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        vwtest::DeviceGLTest::TearDown();
        // The flag is global: left on, it would fail the later tests that expect sound.
        disableAllSounds = false;
    }
};

}  // namespace

TEST_F(NoAudioGL, MissingAudioDeviceDisablesSoundAndTheWindowStillOpens) {
    EXPECT_TRUE(disableAllSounds);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 320);
    glColor3f(0, 1, 0);
    drawRectangle(Vector2<float>(0, 0), Vector2<float>(50, 50));
    EXPECT_TRUE(near(pixel(25, 25), 0, 255, 0));
}

namespace {

// A start-up with a hand-edited configuration: the window size and the sound
// frequency come from the parameter.
struct BadSettings {
    int width, height, frequency;
};

class BadSettingsGL : public vwtest::DeviceGLTest, public testing::WithParamInterface<BadSettings> {
protected:
    // The parameter is already available in the constructor, and the size has to be in place
    // before SetUp opens the window.
    BadSettingsGL() {
        width_ = GetParam().width;
        height_ = GetParam().height;
    }
    void SetUp() override {
        // The capture spans the whole start-up, so the messages about refused values end up in
        // out.
        testing::internal::CaptureStdout();
        vwtest::DeviceGLTest::SetUp();
        out = testing::internal::GetCapturedStdout();
    }
    void configure() override { g_config.setInt("Sound", "frequency", GetParam().frequency); }
    std::string out;
};

}  // namespace

// Sides below 1 or beyond Xvfb's 1280x1024 desktop are refused before SDL sees
// them (0 would silently mean "desktop size", 100000 dies with an X error), and
// rates outside 4000-192000 Hz never reach the mixer.
TEST_P(BadSettingsGL, StartUpRefusesTheValueWithAMessageAndUsesTheFallback) {
    const BadSettings bad = GetParam();
    // Both limits are inclusive, and one bad side refuses the whole size: 0 x 480 gives 640 x 480
    // because neither side is taken over on its own.
    const bool sizeOk = bad.width >= 1 && bad.height >= 1 && bad.width <= 1280 && bad.height <= 1024;
    // The limits themselves are accepted: 4000 and 192000 are used as they are, while 1 gives
    // 44100.
    const bool rateOk = bad.frequency >= 4000 && bad.frequency <= 192000;
    const int w = sizeOk ? bad.width : 640, h = sizeOk ? bad.height : 480;

    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, w);
    EXPECT_EQ(screen->h, h);
    EXPECT_EQ(r->width, w) << "the renderer draws in the window SDL made";
    EXPECT_EQ(r->height, h);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL returns x, y, width and height, so the size is in the last two.
    EXPECT_EQ(viewport[2], w);
    EXPECT_EQ(viewport[3], h);
    EXPECT_NEAR(device->fakeHeight, 767, 1e-3);
    EXPECT_GE(device->fakeWidth, 1023);
    // Compared both ways: the message must appear for a refused size and must be absent for an
    // accepted one.
    EXPECT_EQ(out.find("Window size") != std::string::npos, !sizeOk) << out;

    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, rateOk ? bad.frequency : 44100);
    EXPECT_EQ(out.find("frequency=") != std::string::npos, !rateOk) << out;
    EXPECT_EQ(g_config.getInt("Sound", "frequency"), bad.frequency) << "the player's value is kept";

    // Only a refused window size rewrites config.ini, with the size in use.
    EXPECT_EQ(fileExists("config.ini"), !sizeOk);
    glColor3f(0, 1, 0);
    drawRectangle(Vector2<float>(0, 0), Vector2<float>(50, 50));
    EXPECT_TRUE(near(pixel(25, 25), 0, 255, 0)) << "the window draws";
}

// The first four cases vary the size with a good rate, the others the rate with a good size, so a
// failure has one cause. The last two sit exactly on the limits of the accepted rates.
INSTANTIATE_TEST_SUITE_P(Settings, BadSettingsGL,
                         testing::Values(BadSettings{0, 0, 44100}, BadSettings{0, 480, 44100},
                                         BadSettings{-640, 480, 44100}, BadSettings{100000, 100000, 44100},
                                         BadSettings{320, 240, 100000000}, BadSettings{320, 240, -44100},
                                         BadSettings{320, 240, 1}, BadSettings{320, 240, 2147483647},
                                         BadSettings{320, 240, 4000}, BadSettings{320, 240, 192000}));
