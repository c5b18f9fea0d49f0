// The real program, started as a user would start it: from a folder holding its
// data package, with a documents folder of its own, under the test run's X
// server. It is driven from outside: F8 typed through the X server, and
// SIGTERM (which SDL turns into a window-close request) ends it through the
// orderly exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "menu_fixture.h"

namespace {

using vwtest::writeMinimalPackage;
using VaultwingRunTest = vwtest::MenuRunTest;

TEST_F(VaultwingRunTest, RunsScreenshotsAndExitsInOrder) {
    providePackage();
    launch();
    // Loading lasts a little over 3.7 s; the main menu's frames follow.
    ASSERT_TRUE(focusWindow()) << output();
    ASSERT_TRUE(logHas("Engine initializing..."));

    // F8 through the X server, held until the picture is written.
    ASSERT_FALSE(takeScreenshot().empty()) << output();

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);

    const std::string log = readFile(root + "/log.txt");
    EXPECT_NE(log.find("0: Engine exiting...\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - std::string("0: Engine exiting...\r\n").size()),
              "0: Engine exiting...\r\n");
    const std::string config = readFile(root + "/config.ini");
    EXPECT_NE(config.find("[Keys]\n"), std::string::npos) << config;
    EXPECT_NE(config.find("escape=27\n"), std::string::npos) << config;
    EXPECT_NE(config.find("mode=5\n"), std::string::npos) << config;
    EXPECT_NE(config.find("width=640\n"), std::string::npos) << config;
    EXPECT_TRUE(fileExists(root + "/scorecache.dat"));
    EXPECT_TRUE(fileExists(root + "/profiles.dat"));
    for (const char* f : {"lev", "lev/Named Replays", "unnamedreplays", "lev/Custom Levels"})
        EXPECT_EQ(access((root + "/" + f).c_str(), F_OK), 0) << f;

    const std::string shot = root + "/Screenshots/screenshot.bmp";
    EXPECT_TRUE(fileExists(shot));
    const std::string bmp = readFile(shot);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Kept for a look by hand when asked for.
    if (const char* keep = std::getenv("VW_KEEP_SCREENSHOT")) writeFile(keep, bmp);
}

// With "escape=113" in the "Keys" section, Q is the back key of the main menu
// (which then leaves the program) and Escape does nothing there.
TEST_F(VaultwingRunTest, ReboundBackKeyLeavesTheMainMenu) {
    ASSERT_TRUE(writeFile(root + "/config.ini",
                          "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Keys]\nescape=113\n"));
    providePackage();
    launch();
    // Waits for the window after loading, which a loaded machine makes slow.
    ASSERT_TRUE(focusWindow());
    ASSERT_TRUE(firstMainMenuTakesKeys());
    // Escape, seen by a frame, begins no leaving, however slow: leaving is a
    // change to another screen, and the menu takes no keys from the frame it
    // begins in, so the menu still taking keys afterwards proves it.
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(mainMenuTakesKeys()) << "Escape began to leave the main menu";
    // The menu takes keys, so the first press of q leaves. Once it is
    // leaving, its exit may take long on a loaded machine.
    pressToLeave("q");
    EXPECT_EQ(waitForExit(), 0) << "q did not leave the main menu";
    EXPECT_TRUE(logHas("Engine exiting..."));
    EXPECT_NE(readFile(root + "/config.ini").find("escape=113\n"), std::string::npos);
}

// Every texture, font, model and sound missing: the program still runs and
// ends in order.
TEST_F(VaultwingRunTest, SurvivesAPackageWithoutMedia) {
    ASSERT_TRUE(writeMinimalPackage(start + "/data.dat"));
    launch();
    // Past loading: a close request during it would end the program early.
    ASSERT_TRUE(waitForWindow(WINDOW_NAME)) << output();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_TRUE(logHas("Engine exiting..."));
}

// Closing the window while the loading screen shows ends the program at the
// next loading step, saving nothing.
TEST_F(VaultwingRunTest, CloseDuringLoadingSavesNothing) {
    providePackage();
    launch();
    // The caption appears when the loading screen begins its fade-in. A start
    // on a crowded machine can take far longer than a player's, and the
    // loading screen lasts only longer then: the step's deadline is the
    // fixture's own, not a shorter one.
    ASSERT_TRUE(waitForWindow(LOADING_WINDOW_NAME, true)) << output();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_TRUE(logHas("Engine initializing..."));
    EXPECT_FALSE(logHas("Engine exiting..."));
    EXPECT_EQ(readFile(root + "/config.ini"),
              "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Sound]\nmode=5\n");
    EXPECT_FALSE(fileExists(root + "/scorecache.dat"));
    EXPECT_FALSE(fileExists(root + "/profiles.dat"));
}

TEST_F(VaultwingRunTest, MissingPackageIsFatalAndWritesNothing) {
    launch();
    EXPECT_EQ(waitForExit(), 1);
    EXPECT_TRUE(logHas("Engine initializing..."));
    EXPECT_TRUE(logHas("Couldn't open data file:\n" + start + "/data.dat"));
    // The configuration is untouched.
    EXPECT_EQ(readFile(root + "/config.ini"),
              "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Sound]\nmode=5\n");
    EXPECT_FALSE(fileExists(root + "/scorecache.dat"));
    EXPECT_FALSE(fileExists(root + "/profiles.dat"));
}

// With the documents folder a link to a drive that is not there, the program
// ends before it has a window or a user folder. A player who started it from
// a launcher finds why in the state folder's log, which the message names.
TEST_F(VaultwingRunTest, AnUnusableUserFolderIsToldInTheStateFolderLog) {
    ownHome = true;
    ASSERT_EQ(rename(docs.c_str(), path("old documents").c_str()), 0);
    ASSERT_EQ(symlink(path("unplugged drive").c_str(), docs.c_str()), 0);
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    const std::string savedStateHome = stateHome ? stateHome : "";
    unsetenv("XDG_STATE_HOME");  // the usual case: ~/.local/state
    providePackage();
    launch();
    const int status = waitForExit();
    if (stateHome) setenv("XDG_STATE_HOME", savedStateHome.c_str(), 1);
    EXPECT_EQ(status, 1) << output();
    const std::string log = home + "/.local/state/vaultwing/log.txt";
    EXPECT_NE(readFile(log).find("Fatal Error: Couldn't use the user data folder:\n" + root),
              std::string::npos)
        << readFile(log);
    EXPECT_NE(output().find("This message is also in " + log), std::string::npos) << output();
    EXPECT_FALSE(fileExists(path("unplugged drive")));
}

}  // namespace
