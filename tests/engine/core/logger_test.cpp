// The levelled log and its file listener.
#include <gtest/gtest.h>

#include "fileloglistener.h"
#include "logger.h"
#include "temp_dir_test.h"

namespace {

// The logger keeps its listeners, maximum level and indent in static members, so each test starts
// with no listeners and puts the other settings back afterwards. A test that changes further
// static state must restore it here.
class LoggerTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        savedMax = Qor::Logger::maxLevel;
        Qor::Logger::listeners.clear();
    }
    void TearDown() override {
        // Has to come before the base TearDown, so that no log file is still open when its folder
        // is removed.
        Qor::Logger::listeners.clear();  // closes the files
        Qor::Logger::maxLevel = savedMax;
        Qor::Logger::indentLevel = 0;
        TempDirTest::TearDown();
    }
    void attach(const std::string& name) {
        Qor::Logger::listeners.push_back(
            Qor::SmartPtr<Qor::LogListener>(Qor::smartNew<Qor::FileLogListener>(path(name))));
    }
    int savedMax = 0;
};

TEST_F(LoggerTest, LevelsAboveTheMaximumAreDropped) {
    attach("log.txt");
    Qor::Logger::maxLevel = 0;
    Qor::Logger::print(0, "zero");
    Qor::Logger::print(-3, "negative");
    Qor::Logger::print(1, "dropped before the maximum is raised");
    Qor::Logger::maxLevel = 100;
    Qor::Logger::print(100, "hundred");
    Qor::Logger::print(101, "dropped");
    Qor::Logger::print(1, "x=%d", 5);
    // The file is read while its listener is still attached, so each line must reach the disk as
    // it is printed. A level equal to the maximum passes: 100 is kept, 101 is not.
    EXPECT_EQ(readFile(path("log.txt")), "0: zero\r\n-3: negative\r\n100: hundred\r\n1: x=5\r\n");
}

TEST_F(LoggerTest, LongLinesAreCutToTheBuffer) {
    attach("log.txt");
    Qor::Logger::maxLevel = 100;
    std::string longText(5000, 'L');
    Qor::Logger::print(2, "%s", longText.c_str());
    // The 2047 characters are a 2048-byte buffer less its closing zero. The level prefix and the
    // line ending are not counted in that limit.
    EXPECT_EQ(readFile(path("log.txt")), "2: " + std::string(2047, 'L') + "\r\n");
}

TEST_F(LoggerTest, IndentPrefixesFourSpacesPerLevel) {
    attach("log.txt");
    Qor::Logger::indentLevel = 2;
    Qor::Logger::print(0, "in");
    // Two levels give eight spaces, placed after the "0: " prefix, so nine follow the colon.
    EXPECT_EQ(readFile(path("log.txt")), "0:         in\r\n");
}

TEST_F(LoggerTest, EveryListenerGetsTheSameLines) {
    // Exact comparison below would fail if opening the log appended to this text.
    writeFile(path("timing.txt"), "old content is emptied");
    attach("log.txt");
    attach("timing.txt");
    Qor::Logger::maxLevel = 100;
    Qor::Logger::print(0, "Engine exiting...");
    Qor::Logger::print(1, "second %s", "line");
    std::string want = "0: Engine exiting...\r\n1: second line\r\n";
    EXPECT_EQ(readFile(path("log.txt")), want);
    EXPECT_EQ(readFile(path("timing.txt")), want);
}

TEST_F(LoggerTest, UnopenableFileStaysSilent) {
    attach("missing/folder/log.txt");
    // The listener stays in the list even though its file failed to open, so printing still goes
    // through it.
    auto* l = static_cast<Qor::FileLogListener*>(Qor::Logger::listeners[0].get());
    EXPECT_FALSE(l->isOpen());
    Qor::Logger::print(0, "nowhere");  // no crash, nothing written
}

}  // namespace
