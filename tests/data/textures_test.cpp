// Every texture decodes through the image loader with the properties its
// drawing code relies on.
#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>

#include "manifest.h"
#include "package_fixture.h"
#include "picture.h"

using namespace datatest;

namespace {

// How much the picture jumps across a wrap-around edge, compared with the
// busiest steps between neighbouring rows (or columns) inside it: at most about
// 1 for a seamless picture, far more for one that does not tile.
double seamRatio(const Picture& p, bool acrossRows = true, bool acrossColumns = true) {
    auto diff = [&](int x0, int y0, int x1, int y1) {
        const uint8_t *a = p.at(x0, y0), *b = p.at(x1, y1);
        return (double)std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    auto ratio = [&](bool rows) {
        int lines = rows ? p.h : p.w, len = rows ? p.w : p.h;
        auto step = [&](int a, int b) {
            double s = 0;
            for (int i = 0; i < len; ++i) s += rows ? diff(i, a, i, b) : diff(a, i, b, i);
            return s;
        };
        std::vector<double> inside;
        for (int k = 0; k + 1 < lines; ++k) inside.push_back(step(k, k + 1));
        std::sort(inside.begin(), inside.end());
        double p95 = inside[inside.size() * 95 / 100];
        return step(lines - 1, 0) / std::max(p95, 1.0 * len);
    };
    return std::max(acrossRows ? ratio(true) : 0.0, acrossColumns ? ratio(false) : 0.0);
}

double meanAlpha(const Picture& p, double x0, double x1, double yTop0, double yTop1) {
    double sum = 0;
    int n = 0;
    for (int y = (int)(yTop0 * p.h); y < (int)(yTop1 * p.h); ++y)
        for (int x = (int)(x0 * p.w); x < (int)(x1 * p.w); ++x, ++n) sum += p.fromTop(x, y)[3];
    return n ? sum / n / 255.0 : 0;
}

// How much an overlay darkens an area: alpha times darkness, averaged. Light or
// transparent areas both score low; the menu rows are drawn in dark colours.
double meanDarkening(const Picture& p, double x0, double x1, double yTop0, double yTop1) {
    double sum = 0;
    int n = 0;
    for (int y = (int)(yTop0 * p.h); y < (int)(yTop1 * p.h); ++y)
        for (int x = (int)(x0 * p.w); x < (int)(x1 * p.w); ++x, ++n) {
            const auto* c = p.fromTop(x, y);
            double light = (c[0] + c[1] + c[2]) / (3 * 255.0);
            sum += c[3] / 255.0 * (1.0 - light);
        }
    return n ? sum / n : 0;
}

}  // namespace

using Textures = PackageTest;

TEST_F(Textures, EveryTextureDecodesWithTheRightShape) {
    for (const TextureEntry& t : textures()) {
        SCOPED_TRACE(t.path);
        Qor::SmartPtr<Qor::ReadFile> f = package_->open(t.path);
        ASSERT_TRUE(f);
        Picture p;
        ASSERT_TRUE(decodePicture(f.get(), t.path, p));
        EXPECT_TRUE(isPowerOfTwo(p.w) && isPowerOfTwo(p.h)) << p.w << " x " << p.h;
        EXPECT_LE(p.w, 1024);
        EXPECT_LE(p.h, 1024);
        int minAlpha = 255, greyErrors = 0;
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            minAlpha = std::min<int>(minAlpha, p.rgba[i + 3]);
            if (std::abs(p.rgba[i] - p.rgba[i + 1]) > 1 || std::abs(p.rgba[i + 1] - p.rgba[i + 2]) > 1) ++greyErrors;
        }
        if (t.alpha) EXPECT_LT(minAlpha, 40) << "no transparent texels";
        else EXPECT_EQ(minAlpha, 255) << "must be opaque";
        if (t.greyAlpha) EXPECT_EQ(greyErrors, 0) << "stored as grey + alpha: colour would be lost";
        if (t.seamless) EXPECT_LT(seamRatio(p), 1.5) << "visible seam";
    }
}

TEST_F(Textures, FileFormatsMatchTheirExtensions) {
    for (const TextureEntry& t : textures()) {
        SCOPED_TRACE(t.path);
        std::string b = bytes(t.path), ext = extensionOf(t.path);
        ASSERT_GT(b.size(), 18u);
        if (ext == "png") {
            EXPECT_EQ(b.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        } else if (ext == "jpg") {
            EXPECT_EQ((unsigned char)b[0], 0xFF);
            EXPECT_EQ((unsigned char)b[1], 0xD8);
            // Baseline: a start-of-frame 0 marker, no progressive one.
            EXPECT_NE(b.find("\xFF\xC0"), std::string::npos);
            EXPECT_EQ(b.find("\xFF\xC2"), std::string::npos);
        } else {
            ASSERT_EQ(ext, "tga");
            EXPECT_EQ(b[2], 2) << "uncompressed true colour";
            EXPECT_EQ(b[16], 32) << "32 bits with alpha";
            EXPECT_EQ(b[17] & 0x0F, 8) << "eight alpha bits";
            EXPECT_EQ(b[17] & 0x20, 0) << "rows stored bottom-up, as the origin flag says";
        }
    }
}

TEST_F(Textures, OverlaysKeepTheAreasTheProgramDrawsInClear) {
    Picture p;
    ASSERT_TRUE(decodePicture(package_->open("media/textures/Levelselectforground.png").get(), "x.png", p));
    // The live preview shows through x 48.6-97.5 %, y 11.1-59.9 % from the top.
    EXPECT_EQ(meanAlpha(p, 0.49, 0.97, 0.115, 0.595), 0.0);
    EXPECT_GT(meanAlpha(p, 0.05, 0.45, 0.2, 0.8), 0.3) << "the frame around it";
    EXPECT_GT(meanAlpha(p, 0.5, 0.95, 0.7, 0.95), 0.3);

    ASSERT_TRUE(decodePicture(package_->open("media/textures/foreground.png").get(), "x.png", p));
    // Logo (35..560 x 12..172 from the top of a 1023 x 767 screen): clear. The
    // menu list's light rows lie on dark glass that hides the stars behind.
    EXPECT_LT(meanAlpha(p, 0.04, 0.54, 0.02, 0.22), 0.25);
    EXPECT_GT(meanDarkening(p, 0.1, 0.42, 0.25, 0.7), 0.85);

    ASSERT_TRUE(decodePicture(package_->open("media/textures/Replay Menu/Enter.png").get(), "x.png", p));
    EXPECT_LT(p.at(0, 0)[3], 30) << "transparent corners";
    EXPECT_GT(p.at(p.w / 2, p.h / 2)[3], 240);

    // The health fill crawls upwards, repeating every texture height.
    ASSERT_TRUE(decodePicture(package_->open("media/textures/health1.png").get(), "x.png", p));
    EXPECT_LT(seamRatio(p, true, false), 1.5);

    ASSERT_TRUE(decodePicture(package_->open("media/textures/planet.png").get(), "x.png", p));
    EXPECT_EQ(p.at(0, 0)[3], 0);
    EXPECT_EQ(p.at(p.w / 2, p.h / 2)[3], 255);
}

TEST_F(Textures, TintedPicturesAreLight) {
    // The program multiplies these by its own colours.
    for (const char* path : {"media/textures/G.png", "media/textures/O.png", "media/textures/ready.png",
                             "media/textures/ship shield.tga", "media/textures/thrusterParticle.tga",
                             "media/textures/spark.png"}) {
        SCOPED_TRACE(path);
        Picture p;
        ASSERT_TRUE(decodePicture(package_->open(path).get(), path, p));
        double sum = 0, weight = 0;
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            double a = p.rgba[i + 3] / 255.0;
            sum += a * (p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2]) / 3.0;
            weight += a;
        }
        ASSERT_GT(weight, 0);
        EXPECT_GT(sum / weight, 180) << "mean brightness of the visible texels";
    }
}
