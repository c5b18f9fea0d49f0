#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app_fixture.h"
#include "input.h"

namespace {

using apptest::AppTest;
using ConfigTest = AppTest;

// Every setting with its default, as the first exit writes it.
const char* const DEFAULT_FILE =
    "[Keys]\n"
    "backspace=8\n"
    "closesquarebracket=93\n"
    "delete=127\n"
    "down=274\n"
    "equals=61\n"
    "escape=27\n"
    "f1=282\n"
    "f8=289\n"
    "left=276\n"
    "leftalt=308\n"
    "leftcontrol=306\n"
    "lshift=304\n"
    "minus=45\n"
    "opensquarebracket=91\n"
    "return=13\n"
    "right=275\n"
    "rightcontrol=305\n"
    "rshift=303\n"
    "space=32\n"
    "tab=9\n"
    "up=273\n"
    "\n"
    "[Sound]\n"
    "frequency=44100\n"
    "mode=1\n"
    "musicvolume=0.6\n"
    "sfxvolume=1\n"
    "\n"
    "[Video]\n"
    "anisotropicfiltering=0\n"
    "fullscreen=1\n"
    "height=768\n"
    "vsync=1\n"
    "width=1024\n"
    "\n";

TEST_F(ConfigTest, NoFileGivesEveryDefaultAndWritesThemBack) {
    loadConfig();
    ASSERT_TRUE(g_config.writeFile("config.ini"));
    EXPECT_EQ(readFile(path("config.ini")), DEFAULT_FILE);
    EXPECT_EQ(g_config.getInt("Video", "width"), 1024);
    EXPECT_FLOAT_EQ(g_config.getFloat("Sound", "musicvolume"), 0.6f);
    for (const KeyBinding& b : keyBindings) EXPECT_EQ(*b.global, b.defaultKey) << b.name;
}

// A config.ini larger than any the program writes is not read: it is moved
// aside unread (a copy would cost as much again), as the other user files
// larger than their format are, and the settings are the defaults.
TEST_F(ConfigTest, AFileLargerThanItsBoundIsMovedAsideUnread) {
    ASSERT_TRUE(writeFile(path("config.ini"), "[Video]\nwidth=1280\n"));
    ASSERT_EQ(truncate("config.ini", CONFIG_MAX_FILE_SIZE + 1), 0);  // sparse: no disk is used
    struct stat before, after;
    ASSERT_EQ(stat("config.ini", &before), 0);
    loadConfig();
    EXPECT_EQ(g_config.getInt("Video", "width"), 1024);
    ASSERT_EQ(stat("config.ini.damaged", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(fileExists("config.ini"));
    ASSERT_TRUE(saveConfig());
    EXPECT_EQ(readFile(path("config.ini")), DEFAULT_FILE);

    // At the bound it is read.
    ASSERT_TRUE(writeFile(path("config.ini"), "[Video]\nwidth=1280\n"));
    ASSERT_EQ(truncate("config.ini", CONFIG_MAX_FILE_SIZE), 0);
    g_config = Qor::INIParse();
    loadConfig();
    EXPECT_EQ(g_config.getInt("Video", "width"), 1280);
}

TEST_F(ConfigTest, FileValuesAreKeptAndUnknownEntriesSurvive) {
    ASSERT_TRUE(writeFile(path("config.ini"),
                          "[Sound]\nmode=5\nmusicvolume=0.25\n[Keys]\nescape=113\n"
                          "[Mods]\nshiny=yes\n[Video]\nwidth=1280\nmystery=7\n"));
    loadConfig();
    EXPECT_EQ(KEY_ESCAPE, 113);  // Q is now the back key everywhere
    EXPECT_EQ(KEY_RETURN, 13);
    EXPECT_FLOAT_EQ(g_config.getFloat("Sound", "musicvolume"), 0.25f);
    EXPECT_EQ(g_config.getInt("Video", "width"), 1280);
    ASSERT_TRUE(g_config.writeFile("config.ini"));
    const std::string text = readFile(path("config.ini"));
    EXPECT_NE(text.find("[Mods]\nshiny=yes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mystery=7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mode=5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("escape=113\n"), std::string::npos) << text;
    EXPECT_NE(text.find("height=768\n"), std::string::npos) << text;
}

// What a hand-edited "Keys" value becomes. Values outside the input's slots
// would index past its table, so they take the binding's default.
TEST_F(ConfigTest, BindingValues) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"113", 113},
        {"", 27},  // empty: the default is used
        {"0", 0},
        {"328", Qor::Input::NUM_SLOTS - 1},
        {"329", 27},
        {"-1", 27},
        {"-2147483648", 27},
        {"99999999999", 27},
        {"113  ", 113},  // trailing spaces of a hand edit
        // Not whole numbers: read as numbers they would bind 0, 1 or 50 and leave
        // the control dead.
        {"abc", 27},
        {"1e30", 27},
        {"0x20", 27},
        {"50x", 27},
        {"- 5", 27},
    };
    for (const Case& c : cases) {
        g_config = Qor::INIParse();
        const std::string text = std::string("[Keys]\nescape=") + c.text + "\n";
        ASSERT_TRUE(writeFile(path("config.ini"), text));
        testing::internal::CaptureStdout();
        loadConfig();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(KEY_ESCAPE, c.expected) << "escape=" << c.text;
        const bool refused = c.expected == 27 && std::string(c.text) != "";
        EXPECT_EQ(out.find("Key binding escape=") != std::string::npos, refused) << c.text << ": " << out;
        EXPECT_EQ(readFile(path("config.ini")), text) << "the file is left as the player wrote it";
    }
}

// A volume outside 0..1 is clamped, and a volume or sound mode that is not a
// number, or a negative mode, takes its default, each with a line for the
// player; the file then holds the value in use.
TEST_F(ConfigTest, SoundValuesOutOfRangeAreClampedOrRefused) {
    struct Case {
        const char* key;
        const char* text;
        const char* used;  // the value as written back
        bool told;
    } cases[] = {
        {"musicvolume", "1e308", "1", true},
        {"musicvolume", "-1e308", "0", true},
        {"sfxvolume", "1e308", "1", true},
        {"sfxvolume", "-1e308", "0", true},
        {"sfxvolume", "1.5", "1", true},
        {"musicvolume", "-0.25", "0", true},
        {"musicvolume", "inf", "1", true},
        {"sfxvolume", "nan", "1", true},  // no number at all: the default
        {"musicvolume", "nan", "0.6", true},
        {"sfxvolume", "loud", "1", true},  // not a number: the default, not silence
        {"musicvolume", "0.5x", "0.6", true},
        {"sfxvolume", "-", "1", true},
        {"musicvolume", "0.25", "0.25", false},
        {"sfxvolume", "0", "0", false},
        {"sfxvolume", "1", "1", false},
        {"mode", "-5", "1", true},
        {"mode", "-2147483648", "1", true},
        {"mode", "5", "5", false},  // nothing reads it; kept as written
        {"mode", "0", "0", false},
        {"mode", "stereo", "1", true},
        {"mode", "2.5", "1", true},
    };
    for (const Case& c : cases) {
        g_config = Qor::INIParse();
        ASSERT_TRUE(writeFile(path("config.ini"), std::string("[Sound]\n") + c.key + "=" + c.text + "\n"));
        testing::internal::CaptureStdout();
        loadConfig();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string setting = std::string(c.key) + "=" + c.text;
        EXPECT_EQ(out.find(setting + " in config.ini") != std::string::npos, c.told)
            << setting << ": " << out;
        ASSERT_TRUE(g_config.writeFile("config.ini"));
        const std::string written = readFile(path("config.ini"));
        EXPECT_NE(written.find(std::string("\n") + c.key + "=" + c.used + "\n"), std::string::npos)
            << setting << ": " << written;
    }
    EXPECT_FLOAT_EQ(g_config.getFloat("Sound", "sfxvolume"), 1.0f);
}

TEST_F(ConfigTest, OutOfRangeBindingKeepsTheFileText) {
    ASSERT_TRUE(writeFile(path("config.ini"), "[Keys]\nf8=5000\n"));
    loadConfig();
    EXPECT_EQ(KEY_F8, 289);
    ASSERT_TRUE(g_config.writeFile("config.ini"));
    EXPECT_NE(readFile(path("config.ini")).find("f8=5000\n"), std::string::npos);
}

TEST_F(ConfigTest, EmptyValueUsesAndWritesTheDefault) {
    ASSERT_TRUE(writeFile(path("config.ini"), "[Sound]\nsfxvolume=\n[Video]\nvsync=\n"));
    loadConfig();
    EXPECT_FLOAT_EQ(g_config.getFloat("Sound", "sfxvolume"), 1.0f);
    EXPECT_EQ(g_config.getInt("Video", "vsync"), 1);
    ASSERT_TRUE(g_config.writeFile("config.ini"));
    const std::string text = readFile(path("config.ini"));
    EXPECT_NE(text.find("sfxvolume=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vsync=1\n"), std::string::npos) << text;
}

TEST_F(ConfigTest, BindingTableMatchesTheGlobals) {
    ASSERT_EQ(sizeof(keyBindings) / sizeof(keyBindings[0]), (size_t)NUM_KEY_BINDINGS);
    for (const KeyBinding& b : keyBindings) {
        EXPECT_GE(b.defaultKey, 0);
        EXPECT_LT(b.defaultKey, Qor::Input::NUM_SLOTS);
    }
    EXPECT_EQ(keyBindings[0].global, &KEY_ESCAPE);
    EXPECT_EQ(keyBindings[NUM_KEY_BINDINGS - 1].global, &KEY_EQUALS);
}

}  // namespace
