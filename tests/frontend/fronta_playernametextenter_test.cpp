// The replay-name field: what can be typed, its limits, and the order in which
// one frame's keys arrive.
#include <gtest/gtest.h>

#include <string>

#include "fronta_fixture.h"
#include "playernametextenter.h"

using fronta::BACKSPACE;
using fronta::DEL;
using fronta::LSHIFT;

namespace {

class NameFieldTest : public fronta::FrontTest {
protected:
    void type(PlayerNameTextEnter& f, std::initializer_list<int> pressed) {
        tap(pressed, [&] {
            f.update(1.0f / 60);
            return 0;
        });
    }
    // Holds Shift over two frames so that only `key` goes down in the second.
    void typeShifted(PlayerNameTextEnter& f, int key) {
        keysDown({LSHIFT});
        keys->held = {LSHIFT, key};
        keys->endFrame();
        f.update(1.0f / 60);
        keysDown({});
    }
};

}  // namespace

TEST_F(NameFieldTest, TakesLettersDigitsUnderscoreAndSpaceOnly) {
    PlayerNameTextEnter f;
    EXPECT_EQ(64u, std::string(PlayerNameTextEnter::ALLOWED_CHARS).size());
    type(f, {'a'});
    typeShifted(f, 'b');
    type(f, {'7'});
    type(f, {' '});
    typeShifted(f, '-');
    EXPECT_EQ("aB7 _", f.text);
    for (int key : {'1', '0', '.', ',', '/', '\\', '\''}) typeShifted(f, key);
    for (int key : {(int)'.', (int)',', (int)'/', (int)'\\', (int)';', (int)'-', 273, 282}) type(f, {key});
    EXPECT_EQ("aB7 _", f.text);
}

TEST_F(NameFieldTest, KeysOfOneFrameArriveInCodeOrderAfterTheRemoval) {
    PlayerNameTextEnter f;
    f.text = "xy";
    type(f, {'z', 'b'});
    EXPECT_EQ("xybz", f.text);
    type(f, {BACKSPACE, 'q'});
    EXPECT_EQ("xybq", f.text);
    type(f, {DEL});
    EXPECT_EQ("xyb", f.text);
    keysDown({'m'});
    f.update(0.01f);
    f.update(0.01f);  // held, not pressed again
    keysDown({});
    EXPECT_EQ("xybm", f.text);
    f.text.clear();
    type(f, {BACKSPACE});
    type(f, {DEL});
    EXPECT_EQ("", f.text);
}

TEST_F(NameFieldTest, LengthAndWidthLimits) {
    // The basic font at 0.45: a glyph 4.5 units, a space 2.25; 230 units hold
    // 51 glyphs, so the length limit comes first.
    PlayerNameTextEnter f;
    f.text = std::string(32, 'a');
    type(f, {'b'});
    EXPECT_EQ(std::string(32, 'a'), f.text);

    // A wider font reaches the width limit first: 10 units a glyph, 23 fit.
    globalResources()->basicFont = fronta::fixtureFont(1);
    f.text = std::string(23, 'a');
    type(f, {'b'});
    EXPECT_EQ(std::string(23, 'a'), f.text);
    EXPECT_FLOAT_EQ(230, f.advance(f.text));

    // A longer text put in by the owner (a file named by other means) takes
    // no further character.
    f.text = std::string(30, 'c');
    type(f, {'d'});
    EXPECT_EQ(std::string(30, 'c'), f.text);
}

TEST_F(NameFieldTest, CaretBlinksInTheDrawnTextOnly) {
    PlayerNameTextEnter f;
    f.text = "run";
    EXPECT_EQ("run_", f.getRenderText());
    f.update(0.6f);
    EXPECT_EQ("run", f.getRenderText());
    EXPECT_EQ("run", f.text);
}
