// Dangers a player can see and scenery that reads as far away, on every
// shipped level: the game draws the level's spike balls and the ship over the
// level's own sky (with its planet and roaming ship in the Psycho tier) and
// over every prop its tier can lay behind them, and each must stand out from
// whatever is behind it by 3:1, the WCAG bound for a shape that must be seen.
// The props themselves must stay muted against the sky they stand in.
//
// The rock is left out (it is beside a hazard, never behind it) and so is the
// rain (in front). What each pixel shows is told by its depth: the level's
// plane holds the hazards and the ship, the props lie well behind it, the sky
// has none. The contrast is the readable-text measure with a shape's tones:
// the luminance that a tenth of the shape's pixels reach, light and dark, each
// pixel of the ground around it meeting the better of the two (a rim or a
// glow round a dark body reads on light and dark ground alike).
//
// The spike balls are measured in a grid over the whole view at nine camera
// places a third of the sky's repeat apart, so every part of the sky comes
// behind one, and the level's own spike balls where they are.
//
// One level: --gtest_filter='*Hazards*Gosu_Abyss_Walk*'; VW_SHOTS_DIR=folder
// keeps a frame of every level's sky, props and ship as bitmaps.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "levelorderer.h"
#include "readable_levels_fixture.h"

namespace {

// A shape that must be seen: 3:1 against whatever is behind it.
const double STANDS_OUT = 3.0;
// A prop reads as far away while its strongest tenth stays this close to the
// sky's mean around it. The same props float before the black starfield and
// the day sky's white clouds, lit from the side and tilted by up to 0.3 rad:
// one lightness of theirs keeps to about 5:1 against both at once (the props
// they replace measured 6 to 7.7:1, a dark rock under the haze 5.9:1).
const double FAR_AWAY = 5.5;
const vwtest::InkTones SHAPE{0.1, true};
const vwtest::InkTones PROP_TONE{0.1, false};

const int SPIKE_BALL = 3, HIDDEN = 4;  // play never draws a Start object
const float LEVEL_EYE = -4;            // the level's plane seen from the paused camera
// Eye depths that part the scene: the hazards and the ship lie within 0.15 of
// the level's plane, the props behind its walls (at least 0.2 behind it) and
// in front of the Psycho sky's ship and planet, which the prop frames move away.
const float FRONT_OF_PROPS = LEVEL_EYE - 0.17f, BEHIND_PROPS = LEVEL_EYE - 6.0f;

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(std::string(VW_MEDIA_STAGE) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return LevelOrderer::splitLines(text.str());
}

// Every shipped level, tier by tier, as the package lists them.
std::vector<std::string> shippedLevels() {
    std::vector<std::string> out;
    for (const std::string& tier : lines("lev/order.txt"))
        for (const std::string& file : lines("lev/" + tier + "/order.txt")) out.push_back("lev/" + tier + "/" + file);
    return out;
}

// The first shipped level of each tier. The dressing gives every level of a
// tier the same sky and the same props, so what lies behind the level's own
// hazards (the whole sky, every prop) is measured once per tier, here.
std::vector<std::string> firstLevelOfEachTier() {
    std::vector<std::string> out;
    for (const std::string& tier : lines("lev/order.txt")) {
        const std::vector<std::string> files = lines("lev/" + tier + "/order.txt");
        if (!files.empty()) out.push_back("lev/" + tier + "/" + files.front());
    }
    return out;
}

bool firstOfItsTier(const std::string& level) {
    const std::vector<std::string> firsts = firstLevelOfEachTier();
    return std::find(firsts.begin(), firsts.end(), level) != firsts.end();
}

std::string caseName(const std::string& path) {
    std::string n = path.substr(4, path.rfind('.') - 4);
    for (char& c : n)
        if (!std::isalnum((unsigned char)c)) c = '_';
    return n;
}

struct Worst {
    double contrast = 1e9;
    std::string where;
    void add(double c, const std::string& w) {
        if (c < contrast) contrast = c, where = w;
    }
};

}  // namespace

class HazardsGL : public readable::ReadableOverLevels, public ::testing::WithParamInterface<std::string> {
protected:
    // A frame as drawn, and the eye depth it holds at each pixel.
    struct Shot {
        std::vector<unsigned char> rgba;
        std::vector<float> depth;  // window depth, 1 where only the sky is
    };

    // Half the readable tests' window: a spike ball still spans 30 pixels.
    HazardsGL() {
        width_ = 512;
        height_ = 384;
    }

    void SetUp() override {
        ReadableOverLevels::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        level = GetParam();
        owned.reset(new Game);
        start(game(), level);
        ASSERT_FALSE(HasFatalFailure());
        tier = Game::getDifficultyFromFile(level);
        objects = game().level.objects;
        // The rock is not drawn: what a hazard stands in front of is the sky and the props.
        std::swap(rock, game().levelRenderer.tessellated.batches);
        game().features.active = true;
        for (int& s : game().features.switches) s = 1;
        game().features.switches[6] = 0;  // rain falls in front of everything
        for (int seed : {0, 1}) {  // the special props of even and odd seeds
            game().resetProps(seed);
            if (std::find(propKinds.begin(), propKinds.end(), game().props.specialModel) == propKinds.end())
                propKinds.push_back(game().props.specialModel);
        }
        for (int k = tier == 4 ? 4 : 3; k >= 0; --k) propKinds.insert(propKinds.begin(), k);
        game().props.props.clear();
        startPos = game().ship->ship.getPos();
    }
    void TearDown() override {
        if (owned) {
            std::swap(rock, game().levelRenderer.tessellated.batches);
            owned.reset();
        }
        ReadableOverLevels::TearDown();
    }

    // The paused game's view centred on `camera`, with the ship or without.
    Shot draw(const Qor::Vector2<float>& camera, bool ship, const std::string& shot = "") {
        game().state = STATE_PAUSED;
        game().freeCameraPos = camera;
        game().freeCameraZoom = 0;
        game().features.switches[1] = ship ? 1 : 0;
        drawGame(game());
        Shot s;
        s.rgba = readFrame();
        s.depth.resize((size_t)width_ * height_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_FLOAT, s.depth.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (!shot.empty() && std::getenv("VW_SHOTS_DIR")) saveShot(caseName(level) + " " + shot, s.rgba);
        return s;
    }
    // Where a point at `eyeZ` in front of the camera (x, y relative to it) lands on the window.
    Qor::Vector3 toWindow(float x, float y, float eyeZ) const {
        GLdouble model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, proj[16];
        const Qor::Matrix4 p = globalResources()->projection.transpose();
        for (int i = 0; i < 16; ++i) proj[i] = p.m[i];
        const GLint view[4] = {0, 0, width_, height_};
        GLdouble wx, wy, wz;
        gluProject(x, y, eyeZ, model, proj, view, &wx, &wy, &wz);
        return Qor::Vector3((float)wx, (float)wy, (float)wz);
    }

    // The reading of the shape whose pixels `mine` accepts, within `cell`
    // around the window point (x, y), against the rest of what is drawn there.
    vwtest::TextReading readShape(const Shot& s, int x, int y, int cell, int margin,
                                  const std::function<bool(float)>& mine, const vwtest::InkTones& tones) const {
        const int x0 = std::max(0, x - cell), y0 = std::max(0, y - cell);
        const int w = std::min(width_, x + cell + 1) - x0, h = std::min(height_, y + cell + 1) - y0;
        if (w <= 0 || h <= 0) return vwtest::TextReading();
        std::vector<unsigned char> crop((size_t)w * h * 4);
        std::vector<char> shape((size_t)w * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const size_t from = (size_t)(y0 + j) * width_ + x0 + i, to = (size_t)j * w + i;
                std::copy_n(&s.rgba[from * 4], 4, &crop[to * 4]);
                shape[to] = mine(s.depth[from]);
            }
        const vwtest::TextFrame f{&crop, nullptr, w, h};
        auto isShape = [&](const unsigned char* p) { return shape[(size_t)(p - crop.data()) / 4] != 0; };
        const vwtest::PixelRect all{0, 0, w - 1, h - 1};
        vwtest::PixelRect box = vwtest::inkBounds(f, all, isShape, margin);
        box = {std::max(box.x0, 0), std::max(box.y0, 0), std::min(box.x1, w - 1), std::min(box.y1, h - 1)};
        return vwtest::readText(f, box, all, isShape, 1, tones);
    }
    std::function<bool(float)> inFront() const {
        const float d = toWindow(0, 0, FRONT_OF_PROPS).z;
        return [d](float z) { return z < d; };
    }
    std::function<bool(float)> aProp() const {
        const float d0 = toWindow(0, 0, FRONT_OF_PROPS).z, d1 = toWindow(0, 0, BEHIND_PROPS).z;
        return [d0, d1](float z) { return z >= d0 && z < d1; };
    }

    // Only these spike balls in the level, the rest of its objects hidden.
    void onlyHazards(const std::vector<Qor::Vector2<float>>& at) {
        game().level.objects = objects;
        for (QuibObject& o : game().level.objects) o.type = HIDDEN;
        for (const auto& p : at) game().level.objects.emplace_back(p.x, p.y, SPIKE_BALL);
    }
    // Spike balls over the whole view around the camera, apart enough that
    // each has its own ground, and the ship in the middle of them.
    std::vector<Qor::Vector2<float>> hazardGrid(const Qor::Vector2<float>& camera, float spacing) {
        std::vector<Qor::Vector2<float>> at;
        for (float y = -1.2f; y <= 1.21f; y += spacing)
            for (float x = -1.8f; x <= 1.81f; x += spacing)
                if (std::fabs(x) > 0.45f || std::fabs(y) > 0.45f) at.emplace_back(camera.x + x, camera.y + y);
        onlyHazards(at);
        game().ship->ship.setPos(camera);
        game().ship->ship.setVel(Qor::Vector2<float>(0, 0));
        return at;
    }
    // Measures the spike balls at `at` and the ship in a frame centred on `camera`.
    void measure(const Shot& s, const Qor::Vector2<float>& camera, const std::vector<Qor::Vector2<float>>& at,
                 Worst& hazards, Worst* ship, const std::string& over) {
        auto cellOf = [&](float units) {
            return (int)(toWindow(units, 0, LEVEL_EYE).x - toWindow(0, 0, LEVEL_EYE).x);
        };
        const int cell = cellOf(0.17f), margin = 4;
        for (const auto& p : at) {
            const Qor::Vector3 w = toWindow(p.x - camera.x, p.y - camera.y, LEVEL_EYE);
            if (w.x < cell || w.y < cell || w.x > width_ - cell || w.y > height_ - cell) continue;
            const vwtest::TextReading r = readShape(s, (int)w.x, (int)w.y, cell, margin, inFront(), SHAPE);
            if (r.inkPixels < 50) continue;
            char where[200];
            std::snprintf(where, sizeof where, "spike ball at (%.2f, %.2f) over %s: light %.3f dark %.3f, ground %.3f",
                          p.x, p.y, over.c_str(), r.inkLum, r.inkDark, r.groundMean);
            hazards.add(r.worst, where);
        }
        if (!ship) return;
        const vwtest::TextReading r =
            readShape(s, width_ / 2, height_ / 2, cellOf(0.3f), margin, inFront(), SHAPE);
        char where[200];
        std::snprintf(where, sizeof where, "the ship over %s: light %.3f dark %.3f, ground %.3f", over.c_str(),
                      r.inkLum, r.inkDark, r.groundMean);
        EXPECT_GT(r.inkPixels, 200) << where;
        ship->add(r.worst, where);
    }

    // One prop of kind `kind` centred behind the point `at` on the screen
    // (the camera centred on `camera`), nearest the level as the layout allows.
    void oneProp(int kind, const Qor::Vector2<float>& camera, const Qor::Vector2<float>& at, const Qor::Vector3& rot,
                 float depth) {
        game().props.props.assign(1, PropPatch::Prop());
        PropPatch::Prop& p = game().props.props[0];
        p.model = kind;
        p.rot = rot;
        game().props.recentre(camera);
        // The prop's centre on the line from the camera through `at`.
        const float k = (4 - depth) / 4;
        const Qor::Vector2<float> c(camera.x + (at.x - camera.x) * k, camera.y + (at.y - camera.y) * k);
        p.pos = Qor::Vector3(c.x - game().props.offset.x, c.y - game().props.offset.y, depth - game().props.z);
        // The Psycho sky's roaming ship keeps out of the view.
        game().bgShipPos = Qor::Vector3(camera.x + 30, camera.y + 30, -7);
    }
    // Camera places a third of the sky's repeat apart: together their views
    // show every part of the sky behind the level's plane.
    std::vector<Qor::Vector2<float>> skyPlaces() const {
        std::vector<Qor::Vector2<float>> out;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) out.emplace_back(startPos.x + 7.0f * i, startPos.y + 7.0f * j);
        return out;
    }
    static std::vector<Qor::Vector3> propTurns() {
        return {Qor::Vector3(0, 0, 0), Qor::Vector3(0.3f, 1.6f, -0.3f), Qor::Vector3(-0.3f, 3.1f, 0.3f),
                Qor::Vector3(0.3f, 4.7f, 0.3f)};
    }
    // The nearest the layout brings a prop's centre to the level's plane.
    static float nearestProp() { return Game::PROP_TILE_DEPTH + 0.9f * Game::PROP_TILE_SIZE[2] / 2; }
    std::string propName(int kind) const {
        static const char* const names[] = {"platform1", "platform2", "platform4", "platform3", "umbrella",
                                            "Comet",     "Cow",       "ufo",       "CowZesty",  "CowPsycho"};
        return kind >= 0 && kind < 10 ? names[kind] : "prop " + std::to_string(kind);
    }

    Game& game() { return *owned; }
    std::unique_ptr<Game> owned;  // made once the device is up
    std::string level;
    int tier = 0;
    std::vector<QuibObject> objects;
    std::map<RenderState, Geometry> rock;
    std::vector<int> propKinds;
    Qor::Vector2<float> startPos;
};

TEST_P(HazardsGL, HazardsStandOut) {
    Worst sky, props, ship, shipOverProps;
    // The level's own spike balls where they are, the view centred on each.
    for (const QuibObject& o : objects)
        if (o.type == SPIKE_BALL) {
            const Qor::Vector2<float> p(o.x, o.y);
            onlyHazards({p});
            measure(draw(p, false), p, {p}, sky, nullptr, "its sky");
        }
    if (!firstOfItsTier(level)) {
        // The tier's sky and props are measured with its first level.
        std::printf("| %s | own spike balls over the sky %.2f |\n", caseName(level).c_str(), sky.contrast);
        EXPECT_GE(sky.contrast, STANDS_OUT) << sky.where;
        return;
    }
    // Spike balls and the ship over every part of the sky.
    const float spacing = 0.6f;
    int place = 0;
    for (const auto& camera : skyPlaces()) {
        const std::string over = "the sky, view " + std::to_string(place);
        const std::vector<Qor::Vector2<float>> at = hazardGrid(camera, spacing);
        measure(draw(camera, true, place == 0 ? "sky" : ""), camera, at, sky, &ship, over);
        ++place;
    }
    // Every prop the tier lays out, turned four ways, nearest the level,
    // behind the spike balls and behind the ship.
    const Qor::Vector2<float> camera = startPos;
    for (int kind : propKinds)
        for (const Qor::Vector3& rot : propTurns()) {
            char over[80];
            std::snprintf(over, sizeof over, "%s turned %.1f", propName(kind).c_str(), rot.y);
            oneProp(kind, camera, camera, rot, nearestProp());
            const std::vector<Qor::Vector2<float>> at = hazardGrid(camera, 0.36f);
            measure(draw(camera, true, rot.y == 0 ? "behind hazards " + propName(kind) : ""), camera, at, props,
                    &shipOverProps, over);
        }
    game().props.props.clear();
    std::printf("| %s | sky %.2f | props %.2f | ship %.2f | ship over props %.2f |\n", caseName(level).c_str(),
                sky.contrast, props.contrast, ship.contrast, shipOverProps.contrast);
    std::printf("  lowest: %s\n  %s\n", sky.where.c_str(), props.where.c_str());
    EXPECT_GE(sky.contrast, STANDS_OUT) << sky.where;
    EXPECT_GE(props.contrast, STANDS_OUT) << props.where;
    EXPECT_GE(ship.contrast, STANDS_OUT) << ship.where;
    EXPECT_GE(shipOverProps.contrast, STANDS_OUT) << shipOverProps.where;
}

// Each prop of the level's tier over its sky, alone, turned four ways, at the
// nearest and the farthest the layout puts it: its strongest tenth stays
// close to the sky around it.
// Props and sky are the tier's, so one level of each tier holds them all.
class TierPropsGL : public HazardsGL {};

TEST_P(TierPropsGL, PropsReadAsFarAway) {
    onlyHazards({});
    double strongest = 0;
    std::string which;
    int place = 0;
    for (const auto& camera : skyPlaces()) {
        if (place++ % 4) continue;  // three views: the props are large
        for (int kind : propKinds)
            for (const Qor::Vector3& rot : propTurns())
                for (float depth : {nearestProp(), Game::PROP_TILE_DEPTH - 0.9f * Game::PROP_TILE_SIZE[2] / 2}) {
                    oneProp(kind, camera, camera, rot, depth);
                    const Shot s = draw(camera, false, rot.y == 0 && place == 1 ? "prop " + propName(kind) : "");
                    const vwtest::TextReading r =
                        readShape(s, width_ / 2, height_ / 2, std::max(width_, height_), 12, aProp(), PROP_TONE);
                    if (r.inkPixels == 0) continue;
                    if (r.toneAgainstMean > strongest) {
                        char w[160];
                        std::snprintf(w, sizeof w, "%s turned %.1f at depth %.2f, view %d: tone %.3f, sky %.3f",
                                      propName(kind).c_str(), rot.y, depth, place - 1, r.inkLum, r.groundMean);
                        strongest = r.toneAgainstMean, which = w;
                    }
                }
    }
    game().props.props.clear();
    std::printf("| %s | strongest prop %.2f | %s |\n", caseName(level).c_str(), strongest, which.c_str());
    EXPECT_LE(strongest, FAR_AWAY) << which;
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, HazardsGL, ::testing::ValuesIn(shippedLevels()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return caseName(info.param); });
INSTANTIATE_TEST_SUITE_P(TierSkies, TierPropsGL, ::testing::ValuesIn(firstLevelOfEachTier()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return caseName(info.param); });
