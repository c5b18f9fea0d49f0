// The menus' text entry and the password digest: typing from injected key
// state (order, shift, the allowed set, the length limit, Return, Backspace and
// Delete), the masked display, and the digest of the widened password.
#include <gtest/gtest.h>

#include "frontb_fixture.h"
#include "mainmenutextenter.h"
#include "passworddigest.h"
#include "playernametextenter.h"

using namespace frontb;

namespace {

class TextEntryTest : public MenuTest {
protected:
    int type(MainMenuTextEnter& e, std::initializer_list<int> keysDown) {
        return tap(keysDown, [&] { return e.update(0.01f); });
    }
};

}  // namespace

TEST_F(TextEntryTest, StartsEmptyWithItsLimits) {
    MainMenuTextEnter e(Qor::Vector2<float>(150, 360));
    EXPECT_EQ(Qor::Vector2<float>(150, 360), e.position);
    EXPECT_EQ(1.5f, e.textScale);
    EXPECT_FALSE(e.masked);
    EXPECT_EQ(15, e.maxLength);
    EXPECT_EQ(1000000.0f, e.maxWidth);
    EXPECT_TRUE(e.text.empty());
    EXPECT_TRUE(e.allowedChars.empty());
    EXPECT_TRUE(e.caretVisible);
    EXPECT_EQ(0.5f, e.blinkTimer);
}

TEST_F(TextEntryTest, KeysOfOneFrameGoInAscendingCodeOrder) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    frame({'z'});
    e.update(0.01f);
    // 'z' is still held (no new press); 'a' and 'm' go down together.
    frame({'z', 'm', 'a'});
    e.update(0.01f);
    EXPECT_EQ("zam", e.text);
}

TEST_F(TextEntryTest, ShiftAndTheAllowedSet) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    e.allowedChars = BRIMEL_ALLOWED_CHARS;
    EXPECT_EQ(65u, BRIMEL_ALLOWED_CHARS.size());
    struct Case {
        std::initializer_list<int> keys;
        const char* added;
    } cases[] = {
        {{' '}, ""}, {{LSHIFT, '1'}, ""}, {{RSHIFT, '3'}, ""},  // space, "!" and "#" refused
        {{LSHIFT, 'a'}, "A"}, {{'z'}, "z"}, {{'7'}, "7"}, {{RSHIFT, '-'}, "_"},
        {{'.'}, "."}, {{'-'}, "-"}, {{LSHIFT, '.'}, ""},  // ">" refused
    };
    std::string expected;
    for (const Case& c : cases) {
        type(e, c.keys);
        expected += c.added;
        EXPECT_EQ(expected, e.text);
    }
}

TEST_F(TextEntryTest, FifteenCharactersAtMost) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    e.text = "abcdefghijklmno";
    type(e, {'p'});
    EXPECT_EQ("abcdefghijklmno", e.text);
}

TEST_F(TextEntryTest, ReturnEndsTheFrameBeforeAnyLetter) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    e.text = "ab";
    EXPECT_EQ(1, type(e, {RET, 'c'}));
    EXPECT_EQ("ab", e.text);  // not cleared either: the owner reads it
    EXPECT_EQ(0, type(e, {'c'}));
    EXPECT_EQ("abc", e.text);
}

TEST_F(TextEntryTest, BackspaceAndDeleteTakeOneCharacterPerFrame) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    e.text = "abc";
    type(e, {BKSP, DEL});
    EXPECT_EQ("ab", e.text);
    type(e, {DEL});
    EXPECT_EQ("a", e.text);
    type(e, {BKSP});
    type(e, {BKSP});
    EXPECT_EQ("", e.text);
}

TEST_F(TextEntryTest, MaskedTextShowsStarsAndAnUnmaskedCaret) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    e.text = "pw12";
    e.masked = true;
    EXPECT_EQ("****_", e.displayText());
    e.caretVisible = false;
    EXPECT_EQ("****", e.displayText());
    e.masked = false;
    EXPECT_EQ("pw12", e.displayText());
}

TEST_F(TextEntryTest, CaretBlinksEveryHalfSecond) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    frame({});
    e.update(0.4f);
    EXPECT_TRUE(e.caretVisible);
    e.update(0.2f);
    EXPECT_FALSE(e.caretVisible);
}

TEST(PasswordDigest, HashesTheWidenedBytes) {
    struct Case {
        const char* password;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},  // zero bytes
        {"abc", "CE1473CF80C6B3FDA8E3DFC006ADC315"},  // a 0 b 0 c 0
        {"Secret_1.", "8CD5B595735F67A314CC7A00ABDF2764"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.digest, zarvoPasswordMD5(c.password).getString()) << c.password;
}

TEST(PasswordDigest, WipingClearsDigestAndText) {
    MD5Hash d = zarvoPasswordMD5("abc");
    wipeSecret(d);
    EXPECT_EQ(MD5Hash(), d);
    std::string pw = "hunter2";
    wipeSecret(pw);
    EXPECT_TRUE(pw.empty());
}

// Typed faster than the frames come: 40 ms taps 40 ms apart, at 150 ms a
// frame as on a busy machine, at 60 a second, and at 500 a second (vsync off). Each field gets every
// character once, in order, with the case Shift gave it as the key went down
// (both fields type through the same code).
TEST_F(TextEntryTest, QuickTapsArriveWholeAtAnyFrameLength) {
    struct Case {
        const char* typed;
        int frameMs;
    } cases[] = {{"quicktype", 150}, {"quicktype", 16}, {"quicktype", 2}, {"Secret7", 2},
                 {"secret7", 150},   {"Secret7", 150},  {"letter00", 150}, {"aaaa", 150},
                 {"MiXeD", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(c.frameMs) + " ms a frame");
        const std::vector<vwtest::Tap> taps = vwtest::typing(c.typed, 10, 40, 40);
        MainMenuTextEnter password(Qor::Vector2<float>(0, 0));
        password.masked = true;
        keys->play(taps, c.frameMs, [&] { EXPECT_EQ(0, password.update(c.frameMs / 1000.0f)); });
        EXPECT_EQ(c.typed, password.text);
        PlayerNameTextEnter name;
        keys->play(taps, c.frameMs, [&] { name.update(c.frameMs / 1000.0f); });
        EXPECT_EQ(c.typed, name.text);
    }
}

// Return tapped right after the last letter, both between the same two frames:
// the text it submits holds that letter too.
TEST_F(TextEntryTest, AReturnRightAfterTheLastLetterSubmitsTheWholeText) {
    MainMenuTextEnter e(Qor::Vector2<float>(0, 0));
    std::vector<vwtest::Tap> taps = vwtest::typing("secret7", 10, 40, 40);
    const int last = taps.back().upMs;
    taps.push_back({RET, last + 40, last + 80});
    std::vector<std::string> submitted;
    keys->play(taps, 150, [&] {
        if (e.update(0.15f) == 1) submitted.push_back(e.text);
    });
    EXPECT_EQ(std::vector<std::string>{"secret7"}, submitted);
}
