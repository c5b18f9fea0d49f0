/*
 * Checks how a screenshot's file name is chosen in the Screenshots folder: the lowest free number
 * wins, and once all 99 names are taken the path comes back empty and no picture is written.
 */
#include "screenshot.h"

#include <string>

#include "app_fixture.h"

namespace {

using ScreenshotNameTest = apptest::AppTest;

TEST_F(ScreenshotNameTest, FirstFreeNumber) {
    const std::string dir = path("Screenshots");
    EXPECT_EQ(nextScreenshotPath(tempDir()), dir + "/screenshot.bmp");
    ASSERT_TRUE(createDirectories(dir));
    ASSERT_TRUE(writeFile(dir + "/screenshot.bmp", "x"));
    // Number 3 is taken before 2, so the search must fill the gap at 2 first and then step over 3
    // to 4.
    ASSERT_TRUE(writeFile(dir + "/screenshot3.bmp", "x"));
    EXPECT_EQ(nextScreenshotPath(tempDir()), dir + "/screenshot2.bmp");
    ASSERT_TRUE(writeFile(dir + "/screenshot2.bmp", "x"));
    EXPECT_EQ(nextScreenshotPath(tempDir()), dir + "/screenshot4.bmp");
}

TEST_F(ScreenshotNameTest, AllNinetyNineTaken) {
    const std::string dir = path("Screenshots");
    ASSERT_TRUE(createDirectories(dir));
    ASSERT_TRUE(writeFile(dir + "/screenshot.bmp", "x"));
    for (int n = 2; n <= 99; ++n)
        ASSERT_TRUE(writeFile(dir + "/screenshot" + std::to_string(n) + ".bmp", "x"));
    EXPECT_EQ(nextScreenshotPath(tempDir()), "");
    EXPECT_FALSE(takeScreenshot(tempDir()));  // nothing to draw from, nothing written
    EXPECT_FALSE(fileExists(dir + "/screenshot100.bmp"));
}

}  // namespace
