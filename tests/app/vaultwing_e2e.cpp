// The real program, started as a user would start it: from a folder holding its
// data package, with a documents folder of its own, under the test run's X
// server. It is driven from outside: xdotool types F8, and SIGTERM (which SDL
// turns into a window-close request) ends it through the orderly exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "temp_dir_test.h"
#include "utils.h"

namespace {

// A data package with one entry, for builds without the media tools: every
// texture, font and model is then missing, which the program survives.
bool writeMinimalPackage(const std::string& path) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) return false;
    zip_fileinfo info = {};
    const char text[] = "minimal package\n";
    bool ok = zipOpenNewFileInZip(z, "readme.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
              zipWriteInFileInZip(z, text, sizeof text - 1) == ZIP_OK && zipCloseFileInZip(z) == ZIP_OK;
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

class VaultwingRunTest : public vwtest::TempDirTest {
protected:
    std::string start, docs, root;
    pid_t pid = -1;

    void SetUp() override {
        TempDirTest::SetUp();
        start = path("game dir");
        docs = path("docs");
        root = docs + "/Vaultwing";
        ASSERT_TRUE(createDirectories(start));
        ASSERT_TRUE(createDirectories(root));
        // A small window: full screen has no meaning under Xvfb.
        ASSERT_TRUE(writeFile(root + "/config.ini",
                              "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Sound]\nmode=5\n"));
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        TempDirTest::TearDown();
    }

    void providePackage() {
#ifdef VW_GAMEDATA
        ASSERT_EQ(symlink(VW_GAMEDATA "/data.dat", (start + "/data.dat").c_str()), 0);
        ASSERT_EQ(symlink(VW_GAMEDATA "/media", (start + "/media").c_str()), 0);
#else
        ASSERT_TRUE(writeMinimalPackage(start + "/data.dat"));
#endif
    }

    void launch() {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(start.c_str()) != 0) _exit(120);
            setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // As in the test programs: Mesa's software driver stays loaded to the
            // end, so the leak checker can name what it keeps until exit.
            const char* driver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
            if (access(driver, R_OK) == 0) setenv("LD_PRELOAD", driver, 1);
            const std::string out = docs + "/stdout.txt";
            if (!freopen(out.c_str(), "w", stdout)) _exit(121);
            execl(VW_APP_EXE, VW_APP_EXE, (char*)nullptr);
            _exit(122);
        }
    }

    // The exit status, or -1 when the program had not ended after `seconds`.
    int waitForExit(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    bool logHas(const std::string& text) {
        return readFile(root + "/log.txt").find(text) != std::string::npos;
    }

    static int run(const std::string& command) { return std::system(command.c_str()); }
};

TEST_F(VaultwingRunTest, RunsScreenshotsAndExitsInOrder) {
    providePackage();
    launch();
    // Loading lasts a little over 3.7 s; the main menu's frames follow.
    ASSERT_EQ(waitForExit(8), -1) << readFile(docs + "/stdout.txt");
    ASSERT_TRUE(logHas("Engine initializing..."));

    // F8 through the X server, held long enough for a frame to see it.
    run("timeout 20 xdotool search --sync --name '^Vaultwing$' windowfocus --sync mousemove --window %1 10 "
        "10 >/dev/null 2>&1");
    run("xdotool keydown F8; sleep 0.3; xdotool keyup F8");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(20), 0);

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
    ASSERT_EQ(run("timeout 20 xdotool search --sync --name '^Vaultwing$' windowfocus --sync mousemove "
                  "--window %1 10 "
                  "10 >/dev/null 2>&1"),
              0);
    run("xdotool keydown Escape; sleep 0.3; xdotool keyup Escape");
    EXPECT_EQ(waitForExit(1.5), -1);
    run("xdotool keydown q; sleep 0.3; xdotool keyup q");
    EXPECT_EQ(waitForExit(20), 0);
    EXPECT_TRUE(logHas("Engine exiting..."));
    EXPECT_NE(readFile(root + "/config.ini").find("escape=113\n"), std::string::npos);
}

// Every texture, font, model and sound missing: the program still runs and
// ends in order.
TEST_F(VaultwingRunTest, SurvivesAPackageWithoutMedia) {
    ASSERT_TRUE(writeMinimalPackage(start + "/data.dat"));
    launch();
    ASSERT_EQ(waitForExit(6), -1) << readFile(docs + "/stdout.txt");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(20), 0);
    EXPECT_TRUE(logHas("Engine exiting..."));
}

// Closing the window while the loading screen shows ends the program at the
// next loading step, saving nothing.
TEST_F(VaultwingRunTest, CloseDuringLoadingSavesNothing) {
    providePackage();
    launch();
    // The caption appears when the loading screen begins its fade-in.
    ASSERT_EQ(run("timeout 20 xdotool search --sync --name '^Vaultwing Loading' >/dev/null 2>&1"), 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(20), 0);
    EXPECT_TRUE(logHas("Engine initializing..."));
    EXPECT_FALSE(logHas("Engine exiting..."));
    EXPECT_EQ(readFile(root + "/config.ini"),
              "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Sound]\nmode=5\n");
    EXPECT_FALSE(fileExists(root + "/scorecache.dat"));
    EXPECT_FALSE(fileExists(root + "/profiles.dat"));
}

TEST_F(VaultwingRunTest, MissingPackageIsFatalAndWritesNothing) {
    launch();
    EXPECT_EQ(waitForExit(20), 1);
    EXPECT_TRUE(logHas("Engine initializing..."));
    EXPECT_TRUE(logHas("Couldn't open data file:\n" + start + "/data.dat"));
    // The configuration is untouched.
    EXPECT_EQ(readFile(root + "/config.ini"),
              "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Sound]\nmode=5\n");
    EXPECT_FALSE(fileExists(root + "/scorecache.dat"));
    EXPECT_FALSE(fileExists(root + "/profiles.dat"));
}

}  // namespace
