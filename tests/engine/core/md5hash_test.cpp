/*
 * Checks MD5 digests against known results, then the rules around them: how much input is hashed,
 * how a digest is printed, and how digests compare. Text goes in through setPlainText with an
 * explicit length and is read back as hex or compared as a value. The formatting and ordering
 * tests set digest bytes directly, relying on a new hash being all zeros.
 */
#include "md5hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

MD5Hash fromText(const char* s) {
    MD5Hash h;
    h.setPlainText(s, static_cast<int>(std::strlen(s)));
    return h;
}

}  // namespace

// The 62-byte input leaves no room in its 64-byte block for the padding byte and 8-byte length, so
// padding spills into a second block. The 80-byte input fills one block and continues in the next.
TEST(MD5Hash, Rfc1321Vectors) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) EXPECT_EQ(fromText(c.input).getString(), c.digest) << '"' << c.input << '"';
}

// One object is reused throughout, so each setPlainText must replace the earlier digest and not
// add to it.
TEST(MD5Hash, OnlyTheGivenLengthIsHashed) {
    MD5Hash h;
    h.setPlainText("abcdef", 3);
    EXPECT_EQ(h, fromText("abc"));
    h.setPlainText(nullptr, 0);
    EXPECT_EQ(h.getString(), "D41D8CD98F00B204E9800998ECF8427E");
    // A negative length reads nothing rather than a huge range.
    h.setPlainText("abc", -5);
    EXPECT_EQ(h.getString(), "D41D8CD98F00B204E9800998ECF8427E");
    // Bytes after a zero are hashed too.
    h.setPlainText("a\0b", 3);
    EXPECT_NE(h, fromText("a"));
}

TEST(MD5Hash, StringIsUpperCaseHexByteZeroFirst) {
    MD5Hash h;
    // A value below 0x10 must keep its leading zero: byte 1 prints as "0A" in characters 2 and 3.
    h.digest[1] = 0x0A;
    h.digest[2] = 0xFF;
    h.digest[15] = 0xC3;
    const std::string s = h.getString();
    EXPECT_EQ(s, "000AFF000000000000000000000000C3");
    EXPECT_EQ(s.size(), 32u);
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(MD5Hash, DefaultIsZero) {
    MD5Hash h;
    EXPECT_EQ(h.getString(), std::string(32, '0'));
}

TEST(MD5Hash, OrdersBytewiseUnsigned) {
    MD5Hash a, b;
    a.digest[15] = 1;
    b.digest[15] = 2;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);

    MD5Hash high, low;
    // Compared as signed chars, 0x80 would be -128 and sort below 0x7F, reversing the expected
    // order.
    high.digest[0] = 0x80;
    low.digest[0] = 0x7F;
    low.digest[15] = 0xFF;  // byte 0 decides before any later byte
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);

    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a != a);
    EXPECT_TRUE(a != b);

    // The repeated a is dropped, leaving the order a, b, low, high.
    std::set<MD5Hash> keys = {high, a, low, b, a};
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(*keys.begin(), a);
    EXPECT_EQ(*keys.rbegin(), high);
}
