// The text form of levels that levelc compiles.
#include "leveltext.h"

#include <gtest/gtest.h>

#include "quiblevel.h"

using V2 = Qor::Vector2<float>;

TEST(LevelText, ParsesPolygonsObjectsAndComments) {
    QuibLevel level;
    std::string error;
    // Settings, comments after '#', blank lines and indented vertices are all mixed in one text,
    // so a parser that handles each alone but not together fails here.
    ASSERT_TRUE(
        parseLevelText("# a level\n"
                       "polygon texture=4 properties=0   # not attachable\n"
                       "  0 0\n"
                       "  1.5 -2e-1\n"
                       "  1 1\n"
                       "end\n"
                       "\n"
                       "object \"Spike Ball\" 0.5 0.5\n"
                       "object 2 -1 3 sub=9\n",
                       level, error))
        << error;
    ASSERT_EQ(level.polygons.size(), 1u);
    EXPECT_EQ(level.polygons[0].texture, 4);
    EXPECT_EQ(level.polygons[0].properties, 0);
    // The vectors are compared for exact equality, so "-2e-1" must be read as an exponent and give
    // the very float that -0.2f is.
    EXPECT_EQ(level.polygons[0].vertices, (std::vector<V2>{V2(0, 0), V2(1.5f, -0.2f), V2(1, 1)}));
    ASSERT_EQ(level.objects.size(), 2u);
    // A type may be a name or a number: the quotes hold "Spike Ball" together as one word, which
    // gives type 3, while the bare 2 is used as it stands. Without "sub=" the sub value is 0.
    EXPECT_EQ(level.objects[0].type, 3);
    EXPECT_EQ(level.objects[0].sub, 0);
    EXPECT_EQ(level.objects[1].type, 2);
    EXPECT_EQ(level.objects[1].x, -1.0f);
    EXPECT_EQ(level.objects[1].sub, 9);
}

TEST(LevelText, DumpReadsBackToTheSameValues) {
    QuibLevel level;
    QuibPolygon p;
    p.texture = -3;
    p.properties = 5;
    // 0.1f, 1/3 and -1e-7 have no short exact decimal form, so the dump must write enough digits
    // for the same float to come back.
    p.vertices = {V2(0.1f, 1.0f / 3), V2(-1e-7f, 12345.678f), V2(3, 4)};
    level.polygons.push_back(p);
    // Type 17 has a name, "Gravity Off", but 200 has none, so the dump must write it in some form
    // the parser still accepts.
    level.objects = {{0.3f, 0.7f, 17, 0}, {1, 2, 200, 4}};
    QuibLevel back;
    std::string error;
    std::string text = levelToText(level);
    ASSERT_TRUE(parseLevelText(text, back, error)) << error << "\n" << text;
    ASSERT_EQ(back.polygons.size(), 1u);
    EXPECT_EQ(back.polygons[0].vertices, p.vertices);
    EXPECT_EQ(back.polygons[0].texture, -3);
    EXPECT_EQ(back.polygons[0].properties, 5);
    ASSERT_EQ(back.objects.size(), 2u);
    EXPECT_EQ(back.objects[0].x, 0.3f);
    EXPECT_EQ(back.objects[0].type, 17);
    EXPECT_EQ(back.objects[1].type, 200);
    EXPECT_EQ(back.objects[1].sub, 4);
    // Dumping the level that was read back gives the same text, so repeated round trips don't
    // drift.
    EXPECT_EQ(levelToText(back), text);
}

TEST(LevelText, ErrorsNameTheLineAndKeepTheLevel) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"polygon\n0 0\n", "line 1: polygon has no 'end'"},
        {"polygon\n0 0\n1\nend\n", "line 3: expected a vertex"},
        {"polygon\n0 nan\nend\n", "line 2: expected a vertex"},
        {"polygon\n0 1e99\nend\n", "line 2: expected a vertex"},
        {"polygon colour=3\nend\n", "line 1: unknown polygon setting 'colour=3'"},
        {"\n\nobject Dragon 0 0\n", "line 3: unknown object type 'Dragon'"},
        {"object 256 0 0\n", "line 1: unknown object type '256'"},
        {"object Coin 0\n", "line 1: expected 'object TYPE x y [sub=N]'"},
        {"object Coin x 0\n", "line 1: object position must be two finite numbers"},
        {"object Coin 0 0 sub=300\n", "line 1: expected sub=N"},
        {"object \"Coin 0 0\n", "line 1: missing closing quote"},
        {"end\n", "line 1: unknown keyword 'end'"},
    };
    for (const auto& c : cases) {
        QuibLevel level;
        // The object put in beforehand shows whether a failed parse cleared the level or added to
        // it.
        level.objects.emplace_back(1.0f, 1.0f, 4, 0);
        std::string error;
        EXPECT_FALSE(parseLevelText(c.text, level, error)) << c.text;
        // Searching with rfind from position 0 can match only at the start, so this is a prefix
        // check and the message may go on after the expected words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
        EXPECT_EQ(level.objects.size(), 1u);
    }
}
