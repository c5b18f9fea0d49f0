// The renderer base class without a window: the named texture cache with its weak
// entries, forced bytes per pixel, the viewport helpers and the typed draw front
// ends, on a renderer that records what it is asked to do.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "fake_renderer.h"
#include "temp_dir_test.h"

using namespace Qor;
using vwtest::FakeTexture;

namespace {

// Fixture with a headless device whose renderer counts the textures it creates and keeps the last
// draw call. Tests ask for textures by name, then compare pointers, that count and the entries of
// the cache map to tell a cache hit from a new decode.
class TextureCacheTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        // The base set-up comes first because its folder is mounted below. Names are then found
        // both in the shared test data and among files a test writes itself.
        vwtest::TempDirTest::SetUp();
        dev.mount(std::string(VW_TEST_DATA_DIR) + "/data");
        dev.mount(tempDir());
    }
    vwtest::FakeRenderer& r() { return *dev.renderer; }
    // The cast is unchecked: it relies on the textures here coming from the fake renderer.
    static FakeTexture* fake(const SmartPtr<Texture>& t) { return static_cast<FakeTexture*>(t.get()); }
    vwtest::HeadlessDevice dev;
};

}  // namespace

TEST_F(TextureCacheTest, SameNameIsDecodedOnceWhileAliveAndAgainAfterRelease) {
    SmartPtr<Texture> a = r().getTexture("image_rgba_3x3.png");
    SmartPtr<Texture> b = r().getTexture("image_rgba_3x3.png");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(r().created, 1);
    EXPECT_EQ(fake(a)->bytesPerPixel, 4);
    EXPECT_EQ(a->name, "image_rgba_3x3.png");

    // The cache holds no reference of its own, so the entry lives exactly as long as the callers'
    // pointers.
    a = nullptr;
    EXPECT_EQ(r().textures.count("image_rgba_3x3.png"), 1u) << "a reference is still alive";
    b = nullptr;
    EXPECT_EQ(r().textures.count("image_rgba_3x3.png"), 0u) << "the last release empties the entry";
    SmartPtr<Texture> c = r().getTexture("image_rgba_3x3.png");
    EXPECT_EQ(r().created, 2);
}

TEST_F(TextureCacheTest, CacheIsKeyedByNameOnlyAndRestoresTheMipMapChoice) {
    SmartPtr<Texture> mip = r().getTexture("image_grey.png");
    EXPECT_TRUE(fake(mip)->mipmapped);
    SmartPtr<Texture> plain = r().getTextureNoMipMaps("image_grey.png");
    EXPECT_EQ(plain.get(), mip.get()) << "the mip-mapped texture is returned as it is";
    // The flag is switched only for the length of a call, and it must come back even when the
    // cache gives the answer.
    EXPECT_TRUE(r().useMipMaps);

    // getTexture asks for mip maps whatever the setting says, so the result is mip-mapped although
    // the flag is off here.
    r().useMipMaps = false;
    SmartPtr<Texture> other = r().getTexture("image_palette_grey.png");
    EXPECT_TRUE(fake(other)->mipmapped);
    EXPECT_FALSE(r().useMipMaps) << "the caller's setting comes back";
    SmartPtr<Texture> noMip = r().getTextureNoMipMaps("image_palette_colour.png");
    EXPECT_FALSE(fake(noMip)->mipmapped);
}

TEST_F(TextureCacheTest, MissingFileStillYieldsACachedBlankTexture) {
    testing::internal::CaptureStdout();
    SmartPtr<Texture> t = r().getTexture("media/textures/nothere.png");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "a missing file prints nothing";
    ASSERT_TRUE(t);
    // 0 bytes per pixel marks a texture that was made without an image.
    EXPECT_EQ(fake(t)->bytesPerPixel, 0);
    // The blank texture is cached like any other, so a second request creates nothing.
    EXPECT_EQ(r().getTexture("media/textures/nothere.png").get(), t.get());
    EXPECT_EQ(r().created, 1);
}

TEST_F(TextureCacheTest, UndecodableFilePrintsTheLibraryErrorAndDrawsBlank) {
    ASSERT_TRUE(writeFile(path("junk.png"), "this is no picture"));
    testing::internal::CaptureStdout();
    SmartPtr<Texture> t = r().getTexture("junk.png");
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the start, so this checks that the output begins
    // with the prefix.
    EXPECT_EQ(out.rfind("IMG_Load: ", 0), 0u) << out;
    EXPECT_EQ(fake(t)->bytesPerPixel, 0);
}

TEST_F(TextureCacheTest, DirectlyCreatedTextureReplacesTheEntryAndTheOlderOneErasesIt) {
    SmartPtr<Texture> older = r().getTexture("image_grey.png");
    // Creating directly skips the lookup: a second texture gets the same name and takes over the
    // entry while the older one is still alive.
    SmartPtr<Texture> newer = r().createTexture(nullptr, "image_grey.png");
    EXPECT_EQ(r().getTexture("image_grey.png").get(), newer.get());
    // Entries are erased by name, so releasing the older texture removes the entry that now points
    // to the newer one.
    older = nullptr;
    EXPECT_EQ(r().textures.count("image_grey.png"), 0u);
    SmartPtr<Texture> again = r().getTexture("image_grey.png");
    EXPECT_NE(again.get(), newer.get()) << "the name no longer finds the newer texture";
    // One each for older, newer and again.
    EXPECT_EQ(r().created, 3);
}

TEST_F(TextureCacheTest, NameWithoutExtensionIsDetectedByContent) {
    // Unequal sides show whether width and height get mixed up, and a row of 15 bytes needs
    // padding to 16.
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 5, 3, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SDL_SaveBMP(s, path("noext").c_str()), 0);
    SDL_FreeSurface(s);
    SmartPtr<Texture> t = r().getTexture("noext");
    EXPECT_EQ(fake(t)->w, 5);
    EXPECT_EQ(fake(t)->h, 3);
    EXPECT_EQ(fake(t)->bytesPerPixel, 3);
}

TEST_F(TextureCacheTest, ForcedBytesPerPixelApplyToTheirNamesOnly) {
    // Unforced, this picture decodes to 4 bytes per pixel, so a 2 can only come from the table.
    r().textureBytesPerPixel["image_rgba_3x3.png"] = 2;
    SmartPtr<Texture> forced = r().getTexture("image_rgba_3x3.png");
    SmartPtr<Texture> own = r().getTexture("image_palette_colour.png");
    EXPECT_EQ(fake(forced)->bytesPerPixel, 2);
    EXPECT_EQ(fake(own)->bytesPerPixel, 3);
}

TEST_F(TextureCacheTest, ViewportHelpers) {
    // The window is 1024 x 768, so a ratio of 0.5 becomes 512 pixels across and a ratio of 1 the
    // full 768 down.
    r().setViewPortAsRatio(Vector2<float>(0.5f, 0), Vector2<float>(0.5f, 1));
    EXPECT_EQ(r().vpPos, Vector2<float>(512, 0));
    EXPECT_EQ(r().vpSize, Vector2<float>(512, 768));

    r().pushViewPort();
    r().setViewPortFullWindow();
    EXPECT_EQ(r().vpPos, Vector2<float>(0, 0));
    EXPECT_EQ(r().vpSize, Vector2<float>(1024, 768));
    // The diagonal of 1024 x 768 is 1280 pixels, and the virtual screen's is that of 1023 x 767,
    // about 1278.6; the quotient is about 1.0011.
    EXPECT_NEAR(r().getPixelWidth(1), 1280.0 / std::sqrt(1023.0 * 1023.0 + 767.0 * 767.0), 1e-5);
    EXPECT_NEAR(r().getPixelWidth(1), 1.001, 0.0005);

    r().popViewPort();
    EXPECT_EQ(r().vpPos, Vector2<float>(512, 0));
    r().popViewPort();  // empty: nothing changes
    EXPECT_EQ(r().vpSize, Vector2<float>(512, 768));
}

TEST_F(TextureCacheTest, TestCubeIsOneTriangleWhateverTheSize) {
    r().drawTestCube(Vector3(1, 2, 3), 50);
    EXPECT_EQ(r().lastType, TRIANGLES);
    // Must hold before the positions are indexed below.
    ASSERT_EQ(r().lastCount, 3);
    EXPECT_EQ(r().lastPositions[0], Vector3(1, 2, 3));
    // The corners lie at offsets (1, 1, 0) and (-1, 1, 0) from the given point; the 50 has no part
    // in them.
    EXPECT_EQ(r().lastPositions[1], Vector3(2, 3, 3));
    EXPECT_EQ(r().lastPositions[2], Vector3(0, 3, 3));
}
