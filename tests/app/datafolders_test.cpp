#include "datafolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_fixture.h"
#include "file_size_limit.h"
#include "resourcelist.h"

namespace {

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A documents folder and a start folder, both with spaces in their paths.
class DataFoldersTest : public apptest::AppTest {
protected:
    std::string docs, start, oldXdg;
    bool hadXdg = false;

    void SetUp() override {
        AppTest::SetUp();
        docs = path("My Documents");
        start = path("Game Folder");
        ASSERT_TRUE(createDirectories(start));
        ASSERT_TRUE(setWorkingDirectory(start));
        const char* x = std::getenv("XDG_DOCUMENTS_DIR");
        hadXdg = x != nullptr;
        if (x) oldXdg = x;
        setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
        createGlobalResources();
    }
    void TearDown() override {
        freeGlobalResources();
        if (hadXdg)
            setenv("XDG_DOCUMENTS_DIR", oldXdg.c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        AppTest::TearDown();
    }
};

TEST_F(DataFoldersTest, FirstRunMakesTheUserRootAndItsFolders) {
    setupWorkingDir();
    ResourceList* r = globalResources();
    const std::string root = docs + "/Vaultwing";
    EXPECT_EQ(r->userDataRoot, root);
    EXPECT_EQ(r->programDataRoot, start);  // where the program was started
    EXPECT_EQ(getWorkingDirectory(), root);
    EXPECT_EQ(r->namedReplaysRoot, "lev/Named Replays");
    EXPECT_EQ(r->unnamedReplaysRoot, "unnamedreplays");
    for (const char* f : {"lev", "lev/Named Replays", "unnamedreplays", "lev/Custom Levels"})
        EXPECT_TRUE(isDir(root + "/" + f)) << f;
    // Screenshots come with the first screenshot, nothing else is made.
    EXPECT_FALSE(isDir(root + "/Screenshots"));
    EXPECT_FALSE(isDir(start + "/lev"));
}

TEST_F(DataFoldersTest, SecondRunChangesNothing) {
    setupWorkingDir();
    const std::string root = globalResources()->userDataRoot;
    ASSERT_TRUE(writeFile(root + "/lev/Named Replays/keep.rep", "replay"));
    ASSERT_TRUE(writeFile(root + "/config.ini", "[Sound]\nmode=2\n"));
    ASSERT_TRUE(setWorkingDirectory(start));
    setupWorkingDir();
    EXPECT_EQ(readFile(root + "/lev/Named Replays/keep.rep"), "replay");
    EXPECT_EQ(readFile(root + "/config.ini"), "[Sound]\nmode=2\n");
    EXPECT_EQ(getWorkingDirectory(), root);
}

TEST_F(DataFoldersTest, ProgramRootIsWhereverTheProgramStarts) {
    const std::string other = path("elsewhere/with space");
    ASSERT_TRUE(createDirectories(other));
    ASSERT_TRUE(setWorkingDirectory(other));
    setupWorkingDir();
    EXPECT_EQ(globalResources()->programDataRoot, other);
}

// The program cannot run without its user data root: it says so and ends.
TEST_F(DataFoldersTest, UnusableUserRootIsFatal) {
    ASSERT_TRUE(writeFile(docs, "a file where the documents folder should be"));
    EXPECT_EXIT(setupWorkingDir(), ::testing::ExitedWithCode(1),
                "Fatal Error: Couldn't use the user data folder");
}

// The player who starts the game from a launcher sees no standard error: the
// reason also goes to a log in the state folder ($XDG_STATE_HOME when it is an
// absolute path, else ~/.local/state), and the message says where that is.
TEST_F(DataFoldersTest, UnusableUserRootIsToldInALogWhereThePlayerLooks) {
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    } saved[] = {{"XDG_STATE_HOME", false, ""}, {"HOME", false, ""}};
    for (Saved& v : saved)
        if (const char* x = std::getenv(v.name)) v.had = true, v.value = x;
    const std::string home = path("home");
    struct Case {
        const char* what;
        const char* stateHome;  // nullptr: unset
        std::string log;
    } cases[] = {
        {"XDG_STATE_HOME", "STATE", path("state") + "/vaultwing/log.txt"},
        {"unset", nullptr, home + "/.local/state/vaultwing/log.txt"},
        {"relative, so ignored", "state", home + "/.local/state/vaultwing/log.txt"},
    };
    // Documents is a link to a folder that is not there.
    ASSERT_EQ(0, symlink(path("gone").c_str(), docs.c_str()));
    setenv("HOME", home.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stateHome)
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME",
                   std::string(c.stateHome) == "STATE" ? path("state").c_str() : c.stateHome, 1);
        EXPECT_EXIT(setupWorkingDir(), ::testing::ExitedWithCode(1),
                    "Fatal Error: Couldn't use the user data folder:\n" + docs + "/Vaultwing.*" + c.log);
        const std::string logged = readFile(c.log);
        EXPECT_NE(logged.find("Couldn't use the user data folder:\n" + docs + "/Vaultwing"),
                  std::string::npos)
            << logged;
        std::remove(c.log.c_str());
    }
    for (const Saved& v : saved)
        if (v.had)
            setenv(v.name, v.value.c_str(), 1);
        else
            unsetenv(v.name);
}

// The state folder's log keeps what earlier runs wrote there, never writes
// through a symbolic link (that would empty whatever file it names), and the
// message names it only when the line really is in it.
TEST_F(DataFoldersTest, TheStateFolderLogIsAppendedAndNamedOnlyWhenWritten) {
    const char* oldState = std::getenv("XDG_STATE_HOME");
    const std::string savedState = oldState ? oldState : "";
    const std::string state = path("state");
    const std::string log = state + "/vaultwing/log.txt";
    const std::string target = path("precious.txt");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    ASSERT_TRUE(createDirectories(state + "/vaultwing"));
    ASSERT_EQ(0, symlink(path("gone").c_str(), docs.c_str()));
    const std::string failed = "Fatal Error: Couldn't use the user data folder:\n" + docs + "/Vaultwing";
    const std::string why = "Couldn't use the user data folder:\n" + docs + "/Vaultwing";

    ASSERT_TRUE(writeFile(log, "0: an earlier run\r\n"));
    EXPECT_EXIT(setupWorkingDir(), ::testing::ExitedWithCode(1), failed + "\nThis message is also in " + log);
    const std::string logged = readFile(log);
    EXPECT_EQ(logged.rfind("0: an earlier run\r\n", 0), 0u) << logged;
    EXPECT_NE(logged.find(why), std::string::npos) << logged;

    // A link at the log's name: the file it names is left alone.
    ASSERT_EQ(0, std::remove(log.c_str()));
    ASSERT_TRUE(writeFile(target, "not a log"));
    ASSERT_EQ(0, symlink(target.c_str(), log.c_str()));
    EXPECT_EXIT(setupWorkingDir(), ::testing::ExitedWithCode(1), failed + "\n$");
    EXPECT_EQ(readFile(target), "not a log");
    ASSERT_EQ(0, std::remove(log.c_str()));

    // A full disk: the line cannot be written, so the message does not send
    // the player to a file that lacks it. (The log is at the size limit; the
    // death test's own capture of standard error stays below it.)
    const std::string earlier(4096, '#');
    ASSERT_TRUE(writeFile(log, earlier));
    {
        vwtest::FileSizeLimit full(earlier.size());
        ASSERT_TRUE(full.active());
        EXPECT_EXIT(setupWorkingDir(), ::testing::ExitedWithCode(1), failed + "\n$");
    }
    EXPECT_TRUE(readFile(log) == earlier);

    if (oldState)
        setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

}  // namespace
