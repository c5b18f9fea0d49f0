// The level browser's previews of one tier tell its levels apart. Each shipped
// level is drawn as the browser's live preview draws it (LevelSelect's own
// preview game and box, the generated media, one prop layout for all), every
// pair of a tier is compared on the read-back box, and the least distance of
// the tier must reach a bound a person sees at a glance.
//
// The distance is the root mean square difference of the two boxes over the
// red, green and blue of every pixel, in percent of full scale. Calibration on
// these previews: levels that open on the same ledge in the same tunnel
// measure 0 to 3 % (what differs is an object, a star or the rain), and a
// person cannot tell them apart; the closest tutorials, whose openings differ
// in a slope and a coin, 7.5 %; openings of other shapes or rock, 10 % and
// more. The bound lies between.
//
// One tier alone: --gtest_filter='*PreviewsGL*/Gosu'; VW_SHOTS_DIR=folder keeps
// every preview as a bitmap. Each tier prints a row for levels/README.md.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levelorderer.h"
#include "levelselect.h"
#include "qrandom.h"
#include "readable_fixture.h"

namespace {

// The least distance, in percent RMSE, at which two previews count as unlike.
const double PREVIEW_BOUND = 6.0;

// The prop layout of every preview: the same for all, so that only the
// levels differ.
const int PROP_SEED = 7;

const char* const TIERS[] = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};

std::vector<std::string> tierLevels(const std::string& tier) {
    std::ifstream in(std::string(VW_MEDIA_STAGE) + "/lev/" + tier + "/order.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return LevelOrderer::splitLines(text.str());
}

// Percent RMSE over the colour channels of two RGBA pictures of one size.
double previewDistance(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n) {
            const double d = (double)a[i + c] - b[i + c];
            sum += d * d;
        }
    return n ? 100.0 * std::sqrt(sum / n) / 255.0 : 0;
}

class PreviewsGL : public readable::ReadableGL, public ::testing::WithParamInterface<const char*> {
protected:
    struct Preview {
        std::string name;
        std::vector<unsigned char> rgba;  // the box alone, rows bottom up
    };

    // The level's preview as the browser shows it when the level is selected.
    Preview draw(LevelSelect& ls, const std::string& tier, const std::string& file) {
        SelectItem item;
        item.path = "lev/" + tier + "/" + file;
        ls.items = {item};
        ls.selectedIndex = 0;
        ls.loadPreviewGame();
        ls.previewGame.resetProps(PROP_SEED);
        EXPECT_EQ(LevelSelect::PREVIEW_LEVEL, ls.previewState) << item.path;
        glViewport(0, 0, width_, height_);
        glClearColor(0, 0, 0, 1);
        r->clearScreen(true, true, false);
        ls.renderLevelToScreen();
        int box[4] = {0, 0, 0, 0};
        EXPECT_TRUE(ls.previewWindow(box));
        Preview p;
        p.name = file.substr(0, file.rfind('.'));
        p.rgba.resize((size_t)box[2] * box[3] * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(box[0], box[1], box[2], box[3], GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (std::getenv("VW_SHOTS_DIR")) saveShot("preview " + tier + " " + p.name, readFrame());
        return p;
    }
};

TEST_P(PreviewsGL, TierPreviewsAreDistinct) {
    const std::string tier = GetParam();
    const std::vector<std::string> files = tierLevels(tier);
    ASSERT_FALSE(files.empty()) << "no order.txt for " << tier;
    Qor::qsrand(1);  // the props' seed base is drawn on the first layout
    LevelSelect ls;
    std::vector<Preview> previews;
    for (const std::string& f : files) previews.push_back(draw(ls, tier, f));

    double least = 1e9;
    std::string pair = "-";
    for (size_t i = 0; i < previews.size(); ++i)
        for (size_t j = i + 1; j < previews.size(); ++j) {
            const double d = previewDistance(previews[i].rgba, previews[j].rgba);
            if (d < least) least = d, pair = previews[i].name + " / " + previews[j].name;
            EXPECT_GE(d, PREVIEW_BOUND) << tier << ": the previews of " << previews[i].name << " and "
                                        << previews[j].name << " are alike";
        }
    if (previews.size() < 2) least = 0;
    std::printf("| Tier | Levels | Least distance (%% RMSE) | Closest pair |\n");
    std::printf("| %s | %zu | %.1f | %s |\n", tier.c_str(), previews.size(), least, pair.c_str());
}

INSTANTIATE_TEST_SUITE_P(Tiers, PreviewsGL, ::testing::ValuesIn(TIERS),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
