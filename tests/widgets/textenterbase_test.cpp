// Typed text entry: shift map, allowed characters, both limits, backspace and
// the caret blink.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "textenterbase.h"

namespace {

// Measures 10 units per character, like a subclass with a fixed-width font.
class MeasuredEntry : public TextEnterBase {
public:
    MeasuredEntry(int maxLength, float maxWidth, bool* destroyed = nullptr)
        : TextEnterBase(maxLength, maxWidth), destroyed(destroyed) {}
    ~MeasuredEntry() override {
        if (destroyed) *destroyed = true;
    }
    float advance(const std::string& t) override { return 10.0f * (float)t.size(); }
    bool* destroyed;
};

std::string type(TextEnterBase& e, const std::string& keys, bool shifted = false) {
    for (char c : keys) e.addKey((unsigned char)c, shifted);
    return e.text;
}

}  // namespace

TEST(TextEnterBase, StartsEmptyWithTheCaretShown) {
    TextEnterBase e(10, 100);
    EXPECT_EQ("", e.text);
    EXPECT_EQ("", e.allowedChars);
    EXPECT_TRUE(e.caretVisible);
    EXPECT_EQ(0.5f, e.blinkTimer);
    EXPECT_EQ("_", e.getRenderText());
}

TEST(TextEnterBase, ShiftMapOfAUSKeyboard) {
    const std::string plain = "abcxyz1234567890-=[]\\;',./";
    const std::string shifted = "ABCXYZ!@#$%^&*()_+{}|:\"<>?";
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ((int)shifted[i], TextEnterBase::shift(plain[i])) << plain[i];
    for (int unchanged : {(int)'`', (int)' ', (int)'!', 13, 273, 0})
        EXPECT_EQ(unchanged, TextEnterBase::shift(unchanged)) << unchanged;
}

TEST(TextEnterBase, AllowedCharactersApplyToTheShiftedCharacter) {
    TextEnterBase any(20, 0);
    EXPECT_EQ("!", type(any, "1", true));

    const std::string names = "abcdefghijklmnopqrstuvwxyz0123456789_ ";
    struct Case {
        const char* keys;
        bool shifted;
        const char* allowed;
        const char* expected;
    } cases[] = {
        {"1", true, names.c_str(), ""},   // "!" is not allowed
        {"a-", true, names.c_str(), "_"},  // "A" needs the upper case letter
        {"a-", true, "A_", "A_"},
        {"a 1", false, names.c_str(), "a 1"},
        {"xyz", false, "y", "y"},
    };
    for (const Case& c : cases) {
        TextEnterBase e(20, 0);
        e.allowedChars = c.allowed;
        EXPECT_EQ(c.expected, type(e, c.keys, c.shifted)) << c.keys << " shifted " << c.shifted;
    }
}

TEST(TextEnterBase, OnlyPrintableBytesAreTaken) {
    TextEnterBase e(20, 0);
    // Control codes, delete, arrows, function keys, negative codes, and codes
    // whose low byte is a letter (353 = 256 + 'a').
    for (int key : {0, 8, 9, 13, 27, 31, 127, 128, 255, 273, 282, 322, 353, -1, -160, 100000}) e.addKey(key, false);
    for (int key : {13, 127, 273, 353}) e.addKey(key, true);
    EXPECT_EQ("", e.text);
    e.addKey(32, false);
    e.addKey(126, false);
    EXPECT_EQ(" ~", e.text);
}

TEST(TextEnterBase, LengthLimitAndBackspace) {
    TextEnterBase e(3, 0);  // the base measures 0: only the length limits it
    EXPECT_EQ("abc", type(e, "abcd"));
    e.addKey('e', true);
    EXPECT_EQ("abc", e.text);
    e.backspace();
    EXPECT_EQ("abe", type(e, "ef"));

    TextEnterBase empty(3, 0);
    empty.backspace();
    EXPECT_EQ("", empty.text);

    TextEnterBase none(0, 0);
    EXPECT_EQ("", type(none, "a"));
}

TEST(TextEnterBase, WidthLimitOfAMeasuringSubclass) {
    MeasuredEntry e(100, 35);
    EXPECT_EQ("abc", type(e, "abcdef"));
    e.backspace();
    EXPECT_EQ("abz", type(e, "z"));
}

TEST(TextEnterBase, ARefusedKeyLeavesTheTextAsItWas) {
    // An owner that lowers the limit below the text it holds: a key that is not
    // taken must not cost a character.
    TextEnterBase e(10, 0);
    e.allowedChars = "abcd";
    type(e, "abcd");
    e.maxLength = 2;
    EXPECT_EQ("abcd", type(e, "z"));
    EXPECT_EQ("abcd", type(e, "a"));
}

TEST(TextEnterBase, CaretBlinksEveryHalfSecondWithoutCarry) {
    TextEnterBase e(10, 0);
    type(e, "ab");
    e.update(0.3f);
    EXPECT_TRUE(e.caretVisible);
    EXPECT_EQ("ab_", e.getRenderText());
    e.update(0.3f);  // 0.5 - 0.6 < 0: flips, and the overshoot is dropped
    EXPECT_FALSE(e.caretVisible);
    EXPECT_EQ(0.5f, e.blinkTimer);
    EXPECT_EQ("ab", e.getRenderText());
    e.update(0.5f);  // exactly 0 is not below 0
    EXPECT_FALSE(e.caretVisible);
    e.update(0.001f);
    EXPECT_TRUE(e.caretVisible);

    TextEnterBase blank(10, 0);
    blank.update(0.6f);
    EXPECT_EQ("", blank.getRenderText());
    blank.update(0.6f);
    EXPECT_EQ("_", blank.getRenderText());
}

TEST(TextEnterBase, SubclassesAreReleasedThroughTheBase) {
    static_assert(std::has_virtual_destructor<TextEnterBase>::value, "released through base pointers");
    bool destroyed = false;
    TextEnterBase* e = new MeasuredEntry(5, 50, &destroyed);
    delete e;
    EXPECT_TRUE(destroyed);
}
