// Runs of text pieces and pictures: measuring, emptiness, the wrap layout and
// when it is rebuilt, measured against the fixture font (letters 10, space 5,
// line 20).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textwithimages.h"
#include "widget_fixture.h"

using widgettest::ResourcesScope;

namespace {

// A stand-in picture; the layout never looks inside it.
class Picture : public Qor::Texture {
public:
    Picture() : Qor::Texture(nullptr, "") {}
    ~Picture() override { name.clear(); }
    void bind() override {}
};

Qor::SmartPtr<Qor::Texture> picture() { return Qor::SmartPtr<Qor::Texture>(Qor::smartNew<Picture>()); }

// One laid-out piece: "[img]" for a picture, "|" after a piece that ends its line.
std::string describe(const std::vector<TextOrImage>& pieces) {
    std::string out;
    for (const TextOrImage& p : pieces) {
        if (!out.empty()) out += ",";
        // A picture prints no text, while an empty text piece still prints as '', which is how a
        // bare line break after a picture shows up in the expected strings.
        out += p.isImage() ? "[img]" : "'" + p.text + "'";
        if (p.lineBreak) out += "|";
    }
    return out;
}

class TextWithImagesTest : public ::testing::Test {
protected:
    // Built before each test body and gone after it, so runs made in the tests find a default
    // font; without it their font is null and all text measures zero.
    ResourcesScope resources;
};

}  // namespace

TEST_F(TextWithImagesTest, PiecesTakeTheirSizeFromTheFontOrTheCaller) {
    TextOrImage fresh;
    EXPECT_EQ(10, fresh.width);
    EXPECT_EQ(10, fresh.height);
    EXPECT_FALSE(fresh.isImage());

    Qor::SmartPtr<Qor::Texture> pic = picture();
    TextOrImage p;
    p.lineBreak = true;
    p.set("ab c", globalResources()->smallBasicFont.get());
    // Three letters and a space: 3 * 10 + 5.
    EXPECT_EQ(35, p.width);
    EXPECT_EQ(20, p.height);
    // Switching to a picture drops the text and takes the caller's size unmeasured; the line break
    // set before the first call is gone by then too.
    p.set(pic, 40, 12);
    EXPECT_TRUE(p.isImage());
    EXPECT_EQ("", p.text);
    EXPECT_EQ(40, p.width);
    EXPECT_EQ(12, p.height);
    EXPECT_FALSE(p.lineBreak);
    p.set("x", globalResources()->smallBasicFont.get());
    EXPECT_FALSE(p.isImage());  // the picture is let go
}

TEST_F(TextWithImagesTest, EmptinessAndAdvance) {
    TextWithImages none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(0, none.advance());

    TextWithImages blanks("");
    blanks.addText("");
    // Empty strings don't count as content, however they were added.
    EXPECT_TRUE(blanks.empty());
    EXPECT_EQ(0, blanks.advance());

    TextWithImages run("Press ");
    run.addImage(picture(), 40, 20);
    run.addText(" go");
    EXPECT_FALSE(run.empty());
    // "Press " is 5 * 10 + 5 = 55, the picture 40, and " go" 5 + 20 = 25.
    EXPECT_EQ(55 + 40 + 25, run.advance());

    TextWithImages onlyPicture;
    onlyPicture.addImage(picture(), 20, 20);
    EXPECT_FALSE(onlyPicture.empty());
}

TEST_F(TextWithImagesTest, LayoutForAWrapWidth) {
    struct Piece {
        const char* text;  // null: a picture of `width`
        float width;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        float maxWidth;
        const char* lines;
    };
    // A piece has to end short of the width: "abc" and "def" make exactly 60, so "def" moves down.
    // Words move whole where they can: "hello " takes 55 and the w would reach 65, so "world" goes
    // to the next line. At 35 three letters take 30 and a fourth would make 40, so the long word
    // is cut after every third. A picture of 100 in a width of 60 stays on the first line, and the
    // break after it is carried by an empty text piece.
    const Case cases[] = {
        {"fits whole, spaces and all", {{"ab cd", 0}}, 100, "'ab cd'"},
        {"breaks after the space", {{"hello world", 0}}, 60, "'hello '|,'world'"},
        {"reaching the width exactly starts the next line", {{"abc", 0}, {"def", 0}}, 60, "'abc'|,'def'"},
        {"a long word is cut where it overflows", {{"abcdefghij", 0}}, 35, "'abc'|,'def'|,'ghi'|,'j'"},
        {"a picture moves whole to the next line", {{"abcd", 0}, {nullptr, 30}, {"ef", 0}}, 60,
         "'abcd'|,[img],'ef'"},
        {"a first picture is never preceded by a break", {{nullptr, 100}, {"ab", 0}}, 60, "[img],''|,'ab'"},
        {"an unfinished word moves to the next line", {{"ab cdefg", 0}}, 55, "'ab '|,'cdefg'"},
        // Only the trailing space overflows: the next piece must still start a
        // new line instead of running past the edge.
        {"overflow by spaces alone still counts", {{"abcde", 0}, {" ", 0}, {nullptr, 20}}, 52,
         "'abcde'|,' ',[img]"},
    };
    for (const Case& c : cases) {
        TextWithImages run;
        for (const Piece& p : c.pieces) {
            if (p.text) run.addText(p.text);
            else run.addImage(picture(), p.width, 10);
        }
        run.constrainToWidth(c.maxWidth);
        EXPECT_EQ(c.lines, describe(run.lines)) << c.name;
        // While a wrap width is set, layout() must give the same pieces as the stored lines.
        EXPECT_EQ(c.lines, describe(run.layout())) << c.name;
    }
}

TEST_F(TextWithImagesTest, AddingPiecesLaysTheRunOutAgainWhileWrapping) {
    TextWithImages run("abc");
    EXPECT_TRUE(run.lines.empty());  // no wrap width: no layout
    run.constrainToWidth(50);
    run.addText("de");  // ends exactly at the edge, so it starts the next line
    EXPECT_EQ("'abc'|,'de'", describe(run.lines));
    // The second line holds 20 so far, and 20 more stays under 50, so no new break.
    run.addImage(picture(), 20, 20);
    EXPECT_EQ("'abc'|,'de',[img]", describe(run.lines));
}

TEST_F(TextWithImagesTest, ConstrainToWidthOnlyWorksOnAChange) {
    TextWithImages run("hello world");
    run.constrainToWidth(60);
    ASSERT_EQ(2u, run.lines.size());

    run.lines.clear();  // a marker: the same width must not lay out again
    run.constrainToWidth(60);
    EXPECT_TRUE(run.lines.empty());
    run.constrainToWidth(200);
    // The whole text is 105 wide and fits in 200, so it comes back as one piece.
    EXPECT_EQ("'hello world'", describe(run.lines));

    for (float off : {0.0f, -1.0f, -30.0f}) {
        // Wrapping is turned on again each time, so there are lines to drop and the next width is
        // a real change.
        run.constrainToWidth(200);
        run.constrainToWidth(off);
        EXPECT_TRUE(run.lines.empty()) << off;
        EXPECT_EQ("'hello world'", describe(run.layout())) << off;  // drawing uses the pieces
    }
}

TEST_F(TextWithImagesTest, HeightIsOneLineWhateverTheWrapping) {
    TextWithImages run("abcdefghij");
    run.constrainToWidth(35);
    ASSERT_EQ(4u, run.lines.size());
    // Four lines would stack to 80, but the height stays that of a single one.
    EXPECT_EQ(20, run.height());
}

TEST_F(TextWithImagesTest, AssigningAStringStartsOver) {
    TextWithImages run("one");
    // Set to something other than the default, so that the assignment below can be seen to put the
    // default back.
    run.font = globalResources()->basicFont.get();
    run.addImage(picture(), 10, 10);
    run.constrainToWidth(25);

    run = "fresh text";
    EXPECT_EQ(-1, run.maxWidth);
    EXPECT_EQ(globalResources()->smallBasicFont.get(), run.font);
    EXPECT_EQ("'fresh text'", describe(run.pieces));
    // Nine letters and a space; nothing of the old text or picture is counted.
    EXPECT_EQ(95, run.advance());

    run.constrainToWidth(60);  // a wrap width lays the new text out
    EXPECT_EQ("'fresh '|,'text'", describe(run.lines));

    // The std::string form must also drop the wrap width, here the 60 set just above.
    run = std::string("x");
    EXPECT_EQ(-1, run.maxWidth);
    EXPECT_EQ("'x'", describe(run.layout()));
}

TEST_F(TextWithImagesTest, CopiesSharePictures) {
    Qor::SmartPtr<Qor::Texture> pic = picture();
    TextWithImages a("a");
    a.addImage(pic, 20, 20);
    // Wrapped before copying, so that the copies have lines and a width to take over.
    a.constrainToWidth(100);
    TextWithImages b(a);
    TextWithImages c;
    c = a;
    EXPECT_EQ(pic.get(), b.pieces[1].texture.get());
    // Index 1 is the picture in the lines as well: 10 + 20 fits in 100, so nothing was split or
    // broken.
    EXPECT_EQ(pic.get(), c.lines[1].texture.get());
    EXPECT_EQ(100, c.maxWidth);
}

// A plain TEST without the fixture, as it needs the global list to be absent; the assertion also
// stops it if an earlier scope left one behind.
TEST(TextWithImagesNoResources, WithoutTheResourceListTextMeasuresZero) {
    ASSERT_EQ(nullptr, globalResources());
    TextWithImages run("abc");
    EXPECT_EQ(nullptr, run.font);
    EXPECT_EQ(0, run.advance());
    EXPECT_EQ(0, run.height());
    run.constrainToWidth(10);
    // At zero width the text never reaches the edge of 10, so it stays whole, and laying it out
    // has to cope with a null font.
    EXPECT_EQ("'abc'", describe(run.lines));
}
