// The credits' scroll, row layout, ending and hidden sequence, without a window.
#include <gtest/gtest.h>

#include <vector>

#include "credits.h"
#include "fronta_fixture.h"

using fronta::ESC;
using fronta::RET;
using fronta::sounds;

namespace {

// Runs the credits without drawing: layoutRows() advances the scroll and returns where the visible
// rows stand, while update() handles keys and the countdown to the end. Both kinds of sound are
// recorded, the object sounds here and the others by the shared fixture. Many tests scroll to the
// last row's rest first, because the end countdown starts there. The hidden sequence keeps its
// progress in variables of the credits namespace, not in the screen object.
std::vector<int> objectSounds;
void recordObject(int id, float) { objectSounds.push_back(id); }

class CreditsTest : public fronta::FrontTest {
protected:
    // The sound hook is static, so the previous one is saved here and put back in TearDown().
    void SetUp() override {
        FrontTest::SetUp();
        objectSounds.clear();
        saved = Credits::objectSound;
        Credits::objectSound = recordObject;
    }
    void TearDown() override {
        Credits::objectSound = saved;
        FrontTest::TearDown();
    }
    int frame(Credits& c, std::initializer_list<int> pressed, float dt = 0.01f) {
        return tap(pressed, [&] { return c.update(dt); });
    }
    // Scrolls until the last row rests; the number of layout frames.
    int scrollToRest(Credits& c) {
        // Calls layoutRows() directly rather than update(), so the end countdown is still whole
        // when this returns. The frame limit stops a scroll that never comes to rest.
        int frames = 0;
        while (c.endCountdown == Credits::NOT_STARTED && frames < 10000) {
            c.layoutRows(0.1f, false);
            ++frames;
        }
        return frames;
    }
    // Sends one letter per frame. Fewer than six leave the sequence unfinished, for the tests of
    // its progress.
    void typeSequence(Credits& c, int letters = 6) {
        for (int i = 0; i < letters; ++i) frame(c, {credits::SEQUENCE[i]});
    }
    void (*saved)(int, float) = nullptr;
};

}  // namespace

TEST_F(CreditsTest, TableHas57RowsEndingWithTheTeam) {
    Credits c;
    // Must hold before the fixed indices below are read.
    ASSERT_EQ(57u, c.rows.size());
    EXPECT_EQ(Credit::LAST, c.rows.back().kind);
    EXPECT_EQ("Team Brimel", c.rows.back().text);
    EXPECT_EQ(500, c.rows.back().gap);
    EXPECT_EQ("Lead Programming", c.rows[1].text);
    EXPECT_EQ("Contributors", c.rows[13].text);
    EXPECT_EQ("Special Thanks", c.rows[23].text);
    for (size_t i = 0; i + 1 < c.rows.size(); ++i) EXPECT_NE(Credit::LAST, c.rows[i].kind) << i;
}

TEST_F(CreditsTest, RowsAreLaidOutDownwardsFadedAtTheTopAndCutBelow) {
    Credits c;
    // Line height 20 (fixture font at scale 1); the first rows after a restart.
    std::vector<Credits::PlacedRow> rows = c.layoutRows(0, false);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(0, rows[0].index);
    EXPECT_EQ(100, rows[0].y);
    EXPECT_EQ(1023 / 2.0f - 200, rows[0].x);
    // A row lies one line height and a gap below the one before it: 100 - 20 - 10 = 70, then 70 -
    // 20 - 100 = -50, the lowest place still returned.
    EXPECT_EQ(100 - 20 - 10, rows[1].y);
    EXPECT_EQ(1023 / 2.0f - 150, rows[1].x);
    EXPECT_EQ(Qor::Vector3(0, 1, 0), rows[1].colour);
    EXPECT_EQ(2, rows[2].index);
    EXPECT_EQ(100 - 40 - 10 - 100, rows[2].y);
    for (const auto& r : rows) EXPECT_GE(r.y, -50);
    EXPECT_EQ(3u, rows.size());  // row 3 stands at -70 and stops the walk

    // 550 for the first row: half faded; 760 or more: skipped but laid out.
    c.scroll = 550;
    rows = c.layoutRows(0, false);
    EXPECT_EQ(0, rows[0].index);
    // The fade values fit a fall from 1 at height 500 to 0 at 600: 550 gives 0.5 and, further
    // down, 590 gives 0.1.
    EXPECT_FLOAT_EQ(0.5f, rows[0].alpha);
    c.scroll = 770;
    rows = c.layoutRows(0, false);
    // Row 0 (770) is skipped, rows 1 (740) and 2 (620) are faded out.
    EXPECT_EQ(3, rows[0].index);
    EXPECT_EQ(770 - 60 - 120, rows[0].y);
    EXPECT_NEAR(0.1f, rows[0].alpha, 1e-5);
    // A blue row is centred on its own text.
    c.scroll = 100 + 10000;
    for (const auto& r : c.layoutRows(0, false))
        if (c.rows[r.index].kind == Credit::BLUE) {
            // A character is 10 wide but a space only 5, so half the width is 5 per character less
            // 2.5 per space. A text of five characters with one space is 45 wide and starts 22.5
            // left of the centre.
            EXPECT_EQ(1023 / 2.0f - 10 * c.rows[r.index].text.size() / 2.0f +
                          2.5f * std::count(c.rows[r.index].text.begin(), c.rows[r.index].text.end(), ' '),
                      r.x);
            EXPECT_EQ(MENU_BLUE, r.colour);
        }
}

TEST_F(CreditsTest, ScrollSpeedAndF1) {
    Credits c;
    c.layoutRows(1, false);
    // The scroll starts at 100 and moves 90 a second, or 30 with the second argument set: 100 + 90
    // = 190, then 220, then 45 more in half a second.
    EXPECT_FLOAT_EQ(190, c.scroll);
    c.layoutRows(1, true);
    EXPECT_FLOAT_EQ(220, c.scroll);
    c.layoutRows(0.5f, false);
    EXPECT_FLOAT_EQ(265, c.scroll);
}

TEST_F(CreditsTest, LastRowRestsWithTheCoinThenTheScreenEndsThreeSecondsLater) {
    Credits c;
    scrollToRest(c);
    EXPECT_EQ(3, c.endCountdown);
    EXPECT_EQ((std::vector<int>{2}), objectSounds);
    // Once the last row rests, further layout calls must neither move the rows nor play the coin
    // again.
    const float frozen = c.scroll;
    c.layoutRows(1, false);
    EXPECT_EQ(frozen, c.scroll);
    EXPECT_EQ(1u, objectSounds.size());

    // Two of the three seconds pass, so the screen goes on; the next second brings the countdown
    // to zero and ends it with code 0.
    EXPECT_EQ(-1, frame(c, {}, 2.0f));
    sounds().clear();
    EXPECT_EQ(0, frame(c, {}, 1.0f));
    ASSERT_EQ(1u, sounds().size());
    EXPECT_EQ(1, sounds()[0].first);
}

TEST_F(CreditsTest, LastRowRestsAtItsPlaceEvenAfterALongFrame) {
    // At 90 a second, the 1000-second frame would carry the last row some 90000 past its place, so
    // the scroll has to be held back to land exactly on REST_Y.
    for (float dt : {0.1f, 1000.0f}) {
        SCOPED_TRACE(dt);
        Credits c;
        objectSounds.clear();
        std::vector<Credits::PlacedRow> rows;
        while (c.endCountdown == Credits::NOT_STARTED) rows = c.layoutRows(dt, false);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(56, rows.back().index);
        EXPECT_EQ(Credits::REST_Y, rows.back().y);
        EXPECT_EQ(1, rows.back().alpha);
        EXPECT_EQ((std::vector<int>{2}), objectSounds);
        rows = c.layoutRows(dt, false);  // and stays there
        EXPECT_EQ(Credits::REST_Y, rows.back().y);
    }
}

TEST_F(CreditsTest, EscapeOrReturnEndsAtOnceWithoutSound) {
    for (int key : {ESC, RET}) {
        Credits c;
        // The countdown still has its full three seconds here, so the 0 below comes from the key
        // and not from time running out.
        scrollToRest(c);
        objectSounds.clear();
        sounds().clear();
        EXPECT_EQ(0, frame(c, {key}));
        EXPECT_TRUE(objectSounds.empty());
        EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(CreditsTest, TheSequenceTypedWhileScrollingChangesTheEnding) {
    Credits c;
    typeSequence(c);
    EXPECT_TRUE(credits::special);
    // The progress stays at 5 after the sixth letter, which sets the special flag instead of
    // counting on.
    EXPECT_EQ(5, credits::egg);
    const float grey = credits::grey;
    scrollToRest(c);
    EXPECT_NE(grey, credits::grey);  // the last row cycles its grey
    // Drops the coin sound of coming to rest, so that what follows belongs to the ending.
    objectSounds.clear();
    sounds().clear();
    // One step takes the whole countdown. The special ending plays object sound 993 in place of
    // the usual closing sound.
    EXPECT_EQ(0, frame(c, {}, 3.0f));
    EXPECT_EQ((std::vector<int>{993}), objectSounds);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(CreditsTest, SequenceRestartsResetsAndComesTooLateAtRest) {
    Credits c;
    typeSequence(c, 3);
    EXPECT_EQ(3, credits::egg);
    // A wrong key drops the progress to 0, but the first letter also begins a new attempt and so
    // leaves it at 1.
    frame(c, {credits::SEQUENCE[0]});  // the first letter again: one typed
    EXPECT_EQ(1, credits::egg);
    frame(c, {'z'});
    EXPECT_EQ(0, credits::egg);
    typeSequence(c, 2);
    // A mouse button counts as a wrong key too.
    frame(c, {fronta::MOUSE_LEFT_SLOT});
    EXPECT_EQ(0, credits::egg);

    scrollToRest(c);
    // At rest the letters still count up to 5, but the last one no longer sets the special flag.
    typeSequence(c);
    EXPECT_FALSE(credits::special);
    EXPECT_EQ(5, credits::egg);

    const float grey = credits::grey;
    // A restart clears the progress, the scroll and the countdown.
    c.restart();
    EXPECT_EQ(0, credits::egg);
    EXPECT_EQ(100, c.scroll);
    EXPECT_EQ(Credits::NOT_STARTED, c.endCountdown);
    EXPECT_EQ(grey, credits::grey);  // kept across visits
}
