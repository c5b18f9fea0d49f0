// The configuration parser: line syntax, values against defaults, and saving.
#include <gtest/gtest.h>

#include <cmath>

#include "file_size_limit.h"
#include "iniparse.h"
#include "temp_dir_test.h"

namespace {

using Qor::INIParse;

// Parses `text` and returns what it printed.
static std::string parse(INIParse& ini, const std::string& text) {
    testing::internal::CaptureStdout();
    ini.parse(text);
    return testing::internal::GetCapturedStdout();
}

// Looks the entry up with find, since getInt or operator[] would create it. The brackets keep an
// empty value, "[]", apart from a missing key.
static std::string value(INIParse& ini, const std::string& s, const std::string& k) {
    auto sec = ini.sections.find(s);
    if (sec == ini.sections.end()) return "<no section>";
    auto e = sec->second.find(k);
    return e == sec->second.end() ? "<no key>" : "[" + e->second.value + "]";
}

TEST(INIParse, GoodLines) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    };
    // A line splits at its first '=', so "k=a=b c" has the value "a=b c". Spaces are dropped
    // before the key, around the '=' but not after the value, and a tab stays part of the key. A
    // repeated key keeps its last value, and keys before any section go to "__Unknown__".
    const Case cases[] = {
        {"[ Sound ]\nvolume = 7\n", "Sound", "volume", "[7]"},
        {"[S]\nkey=value", "S", "key", "[value]"},
        {"[S]\nkey   =   value  \n", "S", "key", "[value  ]"},
        {"[S]\n  k=\n", "S", "k", "[]"},
        {"[S]\nk=   \n", "S", "k", "[]"},
        {"[S]\nk=a=b c\n", "S", "k", "[a=b c]"},
        {"[S]\n\tk=1\n", "S", "\tk", "[1]"},
        {"[S]\nk=1\nk=2\n", "S", "k", "[2]"},
        {"early=1\n[S]\n", "__Unknown__", "early", "[1]"},
        {"[S]\r\nk=v\r\n", "S", "k", "[v]"},  // lines from another system
        {"[S]\nk=v\r", "S", "k", "[v]"},
        {"[a]b]\nk=1\n", "a", "k", "<no section>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        INIParse ini;
        std::string out = parse(ini, c.text);
        // This value marks the row whose header is malformed: it only has to print something, and
        // nothing is looked up.
        if (std::string(c.value) == "<no section>") {
            EXPECT_NE(out, "");
            continue;
        }
        EXPECT_EQ(out, "");
        EXPECT_EQ(value(ini, c.section, c.key), c.value);
    }
}

TEST(INIParse, BadLinesArePrintedAndSkipped) {
    const char* bad[] = {"[Sound]x", "[Sound", "[]", "[   ]", "[a b]", "key value", "=value", "a b=1",
                         "; comment", "# comment", "[S] ]"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        INIParse ini;
        // The input ends in CR LF but the message shows neither the CR nor a changed line, so the
        // text printed is the line without its ending.
        EXPECT_EQ(parse(ini, std::string(line) + "\r\n"), "INIParse bad line: " + std::string(line) + "\n");
        EXPECT_TRUE(ini.sections.empty());
    }
    INIParse ini;
    EXPECT_EQ(parse(ini, "\n   \n\r\n"), "");  // blank lines are not bad
}

TEST(INIParse, SectionStaysCurrentAcrossBadLinesAndRepeats) {
    INIParse ini;
    // "[B" is malformed, so A stays current and y lands there. The second "[A]" returns to the
    // existing section instead of starting a new one, which leaves two in all.
    parse(ini, "[A]\nx=1\n[B\ny=2\n[B]\nz=3\n[A]\nw=4\n");
    EXPECT_EQ(value(ini, "A", "y"), "[2]");
    EXPECT_EQ(value(ini, "A", "w"), "[4]");
    EXPECT_EQ(value(ini, "B", "z"), "[3]");
    EXPECT_EQ(ini.sections.size(), 2u);
}

TEST(INIParse, ValuesFallBackToDefaults) {
    INIParse ini;
    ini.defaultInt("Video", "width", 1024);
    ini.defaultFloat("Video", "aniso", 0.6f);
    EXPECT_EQ(ini.getInt("Video", "width"), 1024);
    ini.setInt("Video", "width", 800);
    EXPECT_EQ(ini.getInt("Video", "width"), 800);
    // Going back to the default does not need the number again, because value and default are held
    // separately in the entry.
    ini.restoreDefault("Video", "width");
    EXPECT_EQ(ini.getInt("Video", "width"), 1024);
    EXPECT_FLOAT_EQ(ini.getFloat("Video", "aniso"), 0.6f);

    // Neither value nor default: -1 and 31337, and the entry now exists.
    EXPECT_EQ(ini.getInt("Keys", "jump"), -1);
    EXPECT_EQ(ini.getFloat("Keys", "fly"), 31337.0f);
    EXPECT_EQ(value(ini, "Keys", "jump"), "[]");
    EXPECT_EQ(value(ini, "Keys", "fly"), "[]");
}

TEST(INIParse, NumberTexts) {
    INIParse ini;
    // Floats are written with six significant digits, so 1234567 becomes "1.23457e+06" and would
    // read back as 1234570.
    ini.setFloat("F", "a", 0.6f);
    ini.setFloat("F", "b", 0.0000001f);
    ini.setFloat("F", "c", 1234567.0f);
    ini.setFloat("F", "d", 1.0f);
    ini.defaultInt("F", "e", -42);
    EXPECT_EQ(ini.sections["F"]["a"].value, "0.6");
    EXPECT_EQ(ini.sections["F"]["b"].value, "1e-07");
    EXPECT_EQ(ini.sections["F"]["c"].value, "1.23457e+06");
    EXPECT_EQ(ini.sections["F"]["d"].value, "1");
    EXPECT_EQ(ini.sections["F"]["e"].defaultValue, "-42");

    // Numbers are read from the front and the rest is ignored: "12abc" is 12. Text with no number
    // gives 0, not the -1 of an empty entry. An integer too large stops at the highest int, while
    // 1e999 becomes infinity.
    parse(ini, "[N]\ni1=  12abc\ni2=abc\ni3=-7\ni4=99999999999999999999\nf1=2.5x\nf2=nope\nf3=1e999\n");
    EXPECT_EQ(ini.getInt("N", "i1"), 12);
    EXPECT_EQ(ini.getInt("N", "i2"), 0);
    EXPECT_EQ(ini.getInt("N", "i3"), -7);
    EXPECT_EQ(ini.getInt("N", "i4"), 2147483647);
    EXPECT_EQ(ini.getFloat("N", "f1"), 2.5f);
    EXPECT_EQ(ini.getFloat("N", "f2"), 0.0f);
    EXPECT_TRUE(std::isinf(ini.getFloat("N", "f3")));
}

// A separate name is needed because gtest does not let TEST and TEST_F share one suite name.
class INIFileTest : public vwtest::TempDirTest {};

TEST_F(INIFileTest, RoundTripWithDefaults) {
    INIParse ini;
    ini.defaultInt("Video", "width", 1024);
    ini.defaultInt("Video", "fullscreen", 1);
    ini.defaultInt("Sound", "frequency", 44100);
    ini.defaultInt("Keys", "up", 273);
    ini.setInt("Video", "width", 800);
    // Reading is enough to create the key, and it is saved as "unset=" with no value; the -1
    // returned is not stored.
    ini.getInt("Keys", "unset");  // created empty
    testing::internal::CaptureStdout();
    ini.parse("stray=1\n");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ini.writeFile(path("config.ini")));
    // Sections and keys come out in byte order: "unset" before "up", and "__Unknown__" after the
    // capital letters. A key with no value of its own is written with its default, as up=273
    // shows.
    EXPECT_EQ(readFile(path("config.ini")),
              "[Keys]\nunset=\nup=273\n\n"
              "[Sound]\nfrequency=44100\n\n"
              "[Video]\nfullscreen=1\nwidth=800\n\n"
              "[__Unknown__]\nstray=1\n\n");

    // Read back over fresh defaults: values come from the file, defaults stay.
    INIParse back;
    back.defaultInt("Video", "width", 1024);
    ASSERT_TRUE(back.readFile(path("config.ini")));
    EXPECT_EQ(back.getInt("Video", "width"), 800);
    EXPECT_EQ(back.sections["Video"]["width"].defaultValue, "1024");
    EXPECT_EQ(back.getInt("Keys", "up"), 273);
    // The empty "unset=" survives the trip as an empty value, so it still reads as -1.
    EXPECT_EQ(back.getInt("Keys", "unset"), -1);
    EXPECT_EQ(back.getInt("__Unknown__", "stray"), 1);
    // The texts match although `back` was given a single default, because the file carried the
    // others as values.
    EXPECT_EQ(back.toText(), ini.toText());
}

TEST_F(INIFileTest, MissingOrUnwritableFile) {
    INIParse ini;
    ini.defaultInt("A", "b", 3);
    // A failed read leaves the defaults in place, so the program can go on without a file.
    EXPECT_FALSE(ini.readFile(path("missing.ini")));
    EXPECT_EQ(ini.getInt("A", "b"), 3);
    // A save into a missing folder fails and says so.
    EXPECT_FALSE(ini.writeFile(path("no/such/folder/config.ini")));
    // A folder cannot be overwritten by a save.
    EXPECT_FALSE(ini.writeFile(tempDir()));
    // A save that fails part-way (a full disk) keeps the old file whole.
    writeFile(path("config.ini"), "[Old]\nx=1\n");
    // Two hundred keys make the text far longer than the 64 bytes allowed below, so the save is
    // sure to be cut short.
    for (int i = 0; i < 200; ++i) ini.defaultInt("Pad", "k" + std::to_string(i), i);
    {
        vwtest::FileSizeLimit limit(64);
        // If the limit were not in force the save would succeed, and the checks after it would
        // mean nothing.
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(ini.writeFile(path("config.ini")));
    }
    EXPECT_EQ(readFile(path("config.ini")), "[Old]\nx=1\n");
}

TEST_F(INIFileTest, ReadsCrLfFile) {
    writeFile(path("win.ini"), "[Video]\r\nwidth=640\r\nname=a b \r\n\r\n");
    INIParse ini;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ini.readFile(path("win.ini")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ini.getInt("Video", "width"), 640);
    // Only the CR is taken off the line's end; the space before it belongs to the value.
    EXPECT_EQ(ini.sections["Video"]["name"].value, "a b ");
}

}  // namespace
