// Level dressing by tier, headless: the tier of a path, music and background,
// rain and the props' seeds, the rain field and the Psycho background ship.
#include <cmath>

#include "game_fixture.h"
#include "qrandom.h"
#include "tutorial.h"

using namespace gametest;

// Only the folder directly under lev/ sets the tier, compared letter for letter. A deeper folder,
// another case, a leading "./", backslashes, a bare file name and an empty path each fall back to
// tier 0 with its music. The Psycho track breaks the naming pattern of the others, so the table
// spells out every file.
TEST(GameDifficulty, TierComesFromTheExactFolder) {
    const struct {
        const char* path;
        int tier;
        const char* music;
    } cases[] = {
        {"lev/Noob/a.quib", 1, "media/music/Noob.ogg"},
        {"lev/Medium/a.quib", 2, "media/music/Medium.ogg"},
        {"lev/Gosu/a.quib", 3, "media/music/Gosu.ogg"},
        {"lev/Zesty/level.quib", 4, "media/music/Zesty.ogg"},
        {"lev/Psycho/a.quib", 5, "media/music/PsychoMusic.ogg"},
        {"lev/Tutorials/Simple.quib", 0, "media/music/Tutorials.ogg"},
        {"lev/Custom Levels/mine.quib", 0, "media/music/Tutorials.ogg"},
        {"lev/Zesty/extra/level.quib", 0, "media/music/Tutorials.ogg"},
        {"lev/zesty/level.quib", 0, "media/music/Tutorials.ogg"},
        {"./lev/Zesty/level.quib", 0, "media/music/Tutorials.ogg"},
        {"lev\\Zesty\\level.quib", 0, "media/music/Tutorials.ogg"},
        {"level.quib", 0, "media/music/Tutorials.ogg"},
        {"", 0, "media/music/Tutorials.ogg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Game::getDifficultyFromFile(c.path), c.tier) << c.path;
        EXPECT_EQ(getMusic(c.path), c.music) << c.path;
    }
}

namespace {

class GameDressingTest : public GameTest {};

}  // namespace

TEST_F(GameDressingTest, BackgroundAndRainFollowTheTier) {
    Game g;
    for (int tier = 0; tier < Game::NUM_TIERS; ++tier) g.backgrounds[tier] = Qor::SmartPtr<Qor::Texture>();
    // The index in this array is the tier the path must map to, so the order has to follow the
    // tier numbers 0 to 5.
    const char* paths[] = {"lev/Tutorials/x.quib", "lev/Noob/x.quib", "lev/Medium/x.quib",
                           "lev/Gosu/x.quib",      "lev/Zesty/x.quib", "lev/Psycho/x.quib"};
    for (int tier = 0; tier < Game::NUM_TIERS; ++tier) {
        // The flag starts as the opposite of the expected answer: false for tier 4, true for the
        // others. If getBackground left it untouched, every tier would fail.
        bool raining = !(tier == 4);
        g.getBackground(paths[tier], raining);
        EXPECT_EQ(raining, tier == 4) << tier;
    }
    // The same through playLevel, on one Game: the rain that Zesty switches on has to be switched
    // off again by the Gosu level after it.
    for (const char* path : {"lev/Zesty/wet.quib", "lev/Gosu/dry.quib"}) {
        writeLevel(path, openCave());
        g.playLevel(path, false);
        EXPECT_EQ(g.rainOn, std::string(path) == "lev/Zesty/wet.quib") << path;
    }
}

TEST_F(GameDressingTest, SameSeedSameLayoutAndPsychoSpecialProps) {
    ResourceList* r = globalResources();
    r->cowProp = 6;  // as loading the resources sets them
    r->ufoProp = 7;
    r->zestyCowProp = 8;
    r->psychoCowProp = 9;
    Game g;
    writeLevel("lev/Psycho/p.quib", openCave());
    g.playLevel("lev/Psycho/p.quib", false);
    // Flattens position and model of each prop into one list, so that two layouts compare with a
    // single exact ==.
    auto layout = [&g]() {
        std::vector<float> v;
        for (const PropPatch::Prop& p : g.props.props) {
            v.push_back(p.pos.x);
            v.push_back(p.pos.y);
            v.push_back(static_cast<float>(p.model));
        }
        return v;
    };
    // Seed 99 comes between the two runs with 1233, so the layouts match only if resetProps starts
    // afresh from its seed instead of carrying on a running sequence. The special model is copied
    // out after the first run because each later reset chooses it again.
    g.resetProps(1233);
    const std::vector<float> first = layout();
    const int odd = g.props.specialModel;
    g.resetProps(99);
    const std::vector<float> other = layout();
    g.resetProps(1233);
    EXPECT_EQ(layout(), first);
    EXPECT_NE(other, first);
    // In Psycho the even seed 1000 must give the UFO, model 7, and the odd seed 1233 above the
    // Psycho cow, model 9.
    g.resetProps(1000);
    const int even = g.props.specialModel;
    EXPECT_EQ(odd, globalResources()->psychoCowProp);
    EXPECT_EQ(even, globalResources()->ufoProp);
    EXPECT_NE(odd, even);
    EXPECT_EQ(g.bgShipPos, Qor::Vector3(-35, -35, -7));
    // The upper limit lies just above two pi (6.28319), so a heading rounded up to a full turn
    // still passes.
    EXPECT_TRUE(g.bgShipAngle >= 0 && g.bgShipAngle <= 6.2832f);

    writeLevel("lev/Zesty/z.quib", openCave());
    g.playLevel("lev/Zesty/z.quib", false);
    // Outside Psycho the same odd seed gives the tier's own cow: model 8 here in Zesty, model 6 in
    // Gosu below. The level is played before the reset because the choice depends on its tier.
    g.resetProps(3);
    EXPECT_EQ(g.props.specialModel, globalResources()->zestyCowProp);
    writeLevel("lev/Gosu/q.quib", openCave());
    g.playLevel("lev/Gosu/q.quib", false);
    g.resetProps(3);
    EXPECT_EQ(g.props.specialModel, globalResources()->cowProp);
}

TEST_F(GameDressingTest, RainDriftsWrapsAndStandsStillWhilePaused) {
    Game g;
    writeLevel("lev/Zesty/z.quib", openCave());
    g.playLevel("lev/Zesty/z.quib", false);
    const Qor::Vector2<float> centre(100, -50);  // far from where the streaks start

    // With no time passed the streaks must keep their exact positions, hence the snapshot and the
    // comparison without tolerance.
    g.frameStep = 0;
    const std::vector<Game::rainParticle> before = g.rain;
    g.rainStep(Qor::Vector2<float>(0, 0));
    for (size_t i = 0; i < g.rain.size(); ++i) EXPECT_EQ(g.rain[i].start, before[i].start);

    // A long frame: the streaks drift far and are wrapped back into the box.
    g.frameStep = 30;
    // The wind blows straight down, so only wrapping can bring a streak sideways to x = 100. That
    // is about seven widths of the 14 unit box, so a single wrap per step would not be enough.
    g.rainStep(centre);
    for (const Game::rainParticle& r : g.rain) {
        ASSERT_TRUE(r.start.x >= centre.x - 7 && r.start.x <= centre.x + 7) << r.start.x;
        ASSERT_TRUE(r.start.y >= centre.y - 6 && r.start.y <= centre.y + 6) << r.start.y;
        // Streaks point along the wind (straight down here), 1/25 long.
        EXPECT_NEAR(r.end.y - r.start.y, -0.04f, 1e-5);
        EXPECT_EQ(r.end.x, r.start.x);
    }
}

// The streak is the wind's x and y, cut to length 1 if longer, then divided by 25. A wind of (3,
// 4) has length 5 and becomes (0.6, 0.8), so the streak is (0.024, 0.032); a wind of 0.5 is not
// stretched and gives 0.02. The z part adds nothing, so a wind along z alone leaves no streak.
TEST(GameRain, StreakOfTheWind) {
    const struct {
        Qor::Vector3 wind;
        Qor::Vector2<float> streak;
    } cases[] = {
        {Qor::Vector3(0, -4.2f, 0), Qor::Vector2<float>(0, -0.04f)},
        {Qor::Vector3(3, 4, 0), Qor::Vector2<float>(0.6f / 25, 0.8f / 25)},
        {Qor::Vector3(0.5f, 0, 0), Qor::Vector2<float>(0.5f / 25, 0)},  // slow wind: shorter
        {Qor::Vector3(0, 0, 0), Qor::Vector2<float>(0, 0)},             // no direction: no streak
        {Qor::Vector3(0, 0, 3), Qor::Vector2<float>(0, 0)},
    };
    for (const auto& c : cases) {
        const Qor::Vector2<float> v = rainStreak(c.wind);
        // Scaling a windless vector by its length would divide zero by zero and give NaN.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        EXPECT_NEAR(v.x, c.streak.x, 1e-7);
        EXPECT_NEAR(v.y, c.streak.y, 1e-7);
    }
}

TEST_F(GameDressingTest, BackgroundShipWrapsAndKeepsItsHeadingWhilePaused) {
    Game g;
    g.bgShipPos = Qor::Vector3(34.9f, 0, -7);
    g.bgShipAngle = 0;
    // Heading 0 points along +x and the ship covers 6 units a second, so 34.9 becomes 35.5. That
    // is past the edge at 35, and one field width of 70 less puts it at -34.5.
    g.frameStep = 0.1f;  // 0.6 units: past the edge
    g.state = STATE_PAUSED;
    g.moveBackgroundShip(Qor::Vector2<float>(0, 0));
    EXPECT_NEAR(g.bgShipPos.x, 34.9f + 0.6f - 70, 1e-4);
    EXPECT_EQ(g.bgShipAngle, 0.0f);

    // The call above moved the ship, so position and heading are set back to repeat the same
    // crossing in play.
    g.state = STATE_RUNNING;
    g.bgShipPos = Qor::Vector3(34.9f, 0, -7);
    g.bgShipAngle = 0;
    // A fixed seed makes the new heading the same in every run, so the check that it differs from
    // 0 cannot fail by chance.
    Qor::qsrand(7);
    g.moveBackgroundShip(Qor::Vector2<float>(0, 0));
    EXPECT_NEAR(g.bgShipPos.x, 34.9f + 0.6f - 70, 1e-4);
    EXPECT_NE(g.bgShipAngle, 0.0f) << "a wrap in play draws a new heading";

    // Still in the running state: without elapsed time the ship must not move at all, whatever
    // heading it has just drawn.
    g.frameStep = 0;
    const Qor::Vector3 still = g.bgShipPos;
    g.moveBackgroundShip(Qor::Vector2<float>(0, 0));
    EXPECT_EQ(g.bgShipPos, still);
}

TEST_F(GameDressingTest, PlayLevelShowsTheTutorialHint) {
    Game g;
    writeLevel("lev/Tutorials/Simple.quib", openCave());
    g.playLevel("lev/Tutorials/Simple.quib", false);
    EXPECT_TRUE(g.hintBox.shown);
    EXPECT_EQ(g.hintBox.animation, 0.0f);
    EXPECT_EQ(g.hintBox.text.pieces.size(), 8u);
    // Same file name in another folder, on the same Game: the hint goes by the whole path, and the
    // old one must not linger.
    writeLevel("lev/Noob/Simple.quib", openCave());
    g.playLevel("lev/Noob/Simple.quib", false);
    EXPECT_TRUE(g.hintBox.text.empty());
}

// Hints are found by the exact path, so another folder, another case or an unlisted level gives an
// empty run. The width column adds up the pictures only: for "Simple.quib" one of 40 and four of
// 20 make 120.
TEST(TutorialHints, TableLookup) {
    const struct {
        const char* path;
        size_t pieces;
        size_t pictures;
        float pictureWidth;
    } cases[] = {
        {"lev/Tutorials/Simple.quib", 8, 5, 40 + 4 * 20},
        {"lev/Tutorials/Hook.quib", 1, 0, 0},
        {"lev/Tutorials/Quick Ride.quib", 3, 1, 40},
        {"lev/Tutorials/1st Attempt.quib", 3, 1, 20},
        {"lev/Tutorials/Takeoff.quib", 5, 2, 40},
        {"lev/Tutorials/Slight Drop.quib", 3, 1, 40},
        {"lev/Tutorials/Gravity's Pull.quib", 1, 0, 0},
        {"lev/Tutorials/Collection.quib", 1, 0, 0},
        {"lev/Noob/Simple.quib", 0, 0, 0},
        {"lev/Tutorials/simple.quib", 0, 0, 0},
        {"lev/Tutorials/Extra/Simple.quib", 0, 0, 0},
        {"lev/Tutorials/New Level.quib", 0, 0, 0},
        {"Simple.quib", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TextWithImages run = getText(c.path);
        EXPECT_EQ(run.pieces.size(), c.pieces) << c.path;
        EXPECT_EQ(run.maxWidth <= 0, true) << "no wrap width";
        size_t pictures = 0;
        float width = 0, textWidth = 0;
        for (const TextOrImage& p : run.pieces) {
            // A piece without text counts as a picture.
            if (p.text.empty()) {
                ++pictures;
                width += p.width;
                EXPECT_EQ(p.height, 20.0f);
            } else {
                textWidth += p.width;
            }
        }
        EXPECT_EQ(pictures, c.pictures) << c.path;
        EXPECT_EQ(width, c.pictureWidth) << c.path;
        // The advance is the plain sum of all piece widths, with no gaps between them. The
        // comparison allows for rounding because the widths are added here in a different order.
        EXPECT_FLOAT_EQ(run.advance(), textWidth + width) << c.path;
    }
    // The four arrows of "Simple.quib" follow each other with no text between.
    const TextWithImages simple = getText("lev/Tutorials/Simple.quib");
    for (int i = 3; i <= 6; ++i) EXPECT_TRUE(simple.pieces[i].text.empty()) << i;
}
