// Time text, path names, folders, data roots and the message box layer.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "fileloglistener.h"
#include "logger.h"
#include "temp_dir_test.h"
#include "utils.h"

namespace {

// While set, this folder ignores letter case the way exFAT over FUSE does: a
// spelling it does not list opens the entry it lists in other letters, yet
// reports an inode of its own.
std::string caseInsensitiveFolder;

// The listed entry that `p` names in other letters, or `p` itself.
std::string listedSpelling(const char* p) {
    const std::string path = p;
    const size_t slash = path.rfind('/');
    if (caseInsensitiveFolder.empty() || slash == std::string::npos || path.substr(0, slash) != caseInsensitiveFolder)
        return path;
    const std::string name = path.substr(slash + 1);
    std::string found = path;
    DIR* d = opendir(caseInsensitiveFolder.c_str());
    if (!d) return path;
    while (const dirent* e = readdir(d)) {
        if (e->d_name == name) {
            found = path;
            break;
        }
        if (strcasecmp(e->d_name, name.c_str()) == 0) found = caseInsensitiveFolder + "/" + e->d_name;
    }
    closedir(d);
    return found;
}

}  // namespace

// The test program's own stat and remove (they win at link time over the C
// library's); outside the case-insensitive folder they are the kernel's calls.
extern "C" int stat(const char* p, struct stat* st) noexcept {
    const std::string real = listedSpelling(p);
    const int r = (int)syscall(SYS_newfstatat, AT_FDCWD, real.c_str(), st, 0);
    if (r == 0 && real != p) st->st_ino += 1000;
    return r;
}
extern "C" int remove(const char* p) noexcept {
    const std::string real = listedSpelling(p);
    if (syscall(SYS_unlink, real.c_str()) == 0) return 0;
    if (errno != EISDIR) return -1;
    return (int)syscall(SYS_rmdir, real.c_str());
}

namespace {

TEST(TimeStr, MinutesSecondsHundredths) {
    const std::pair<int, const char*> cases[] = {
        {65432, "1:05:43"}, {0, "0:00:00"}, {3600000, "60:00:00"}, {999, "0:00:99"},
        {59999, "0:59:99"}, {60000, "1:00:00"}, {1009, "0:01:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(timeStr(c.first), c.second) << c.first;
}

struct PathCase {
    const char* path;
    const char* removePath;
    const char* removeFilename;
    const char* removeExtension;
    const char* getExtension;
};

// The helpers search the whole path: the last dot may lie in a folder name.
TEST(PathNames, WholePathRule) {
    const PathCase cases[] = {
        {"lev/Noob/level1.quib", "level1.quib", "lev/Noob", "lev/Noob/level1", "quib"},
        {"C:\\a\\b.txt", "b.txt", "C:\\a", "C:\\a\\b", "txt"},
        {"level1.quib", "level1.quib", "", "level1", "quib"},
        {"lev/Noob/", "", "lev/Noob", "lev/Noob/", ""},
        {"lev/a.b/readme", "readme", "lev/a.b", "lev/a", "b/readme"},
        {"Last Replay.rep", "Last Replay.rep", "", "Last Replay", "rep"},
        {"noextension", "noextension", "", "noextension", ""},
        {"archive.tar.gz", "archive.tar.gz", "", "archive.tar", "gz"},
        {"/home/john.doe/Documents", "Documents", "/home/john.doe", "/home/john", "doe/Documents"},
        {"mixed\\dir/file", "file", "mixed\\dir", "mixed\\dir/file", ""},
        {"", "", "", "", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(removePath(c.path), c.removePath);
        EXPECT_EQ(removeFilename(c.path), c.removeFilename);
        EXPECT_EQ(removeExtension(c.path), c.removeExtension);
        EXPECT_EQ(getExtension(c.path), c.getExtension);
    }
    // A caller after the file's own extension asks the last component.
    EXPECT_EQ(getExtension(removePath("/home/john.doe/Documents")), "");
    EXPECT_EQ(getExtension(removePath("/home/john.doe/lev/a.quib")), "quib");
}

TEST(PathNames, ForwardSlashes) {
    std::string p = "a\\b\\c";
    convertToForwardSlashes(p);
    EXPECT_EQ(p, "a/b/c");
    std::string q = "x/y";
    convertToForwardSlashes(q);
    EXPECT_EQ(q, "x/y");
}

class FolderTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        char* cwd = getcwd(nullptr, 0);
        oldCwd = cwd;
        free(cwd);
        for (const char* v : {"HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* s = getenv(v);
            saved.push_back({v, s ? s : "", s != nullptr});
        }
    }
    void TearDown() override {
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        for (const auto& e : saved) {
            if (e.set) setenv(e.name.c_str(), e.value.c_str(), 1);
            else unsetenv(e.name.c_str());
        }
        TempDirTest::TearDown();
    }
    static bool isDir(const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    struct Env {
        std::string name, value;
        bool set;
    };
    std::vector<Env> saved;
    std::string oldCwd;
};

TEST_F(FolderTest, FileExistsOnlyForRegularFiles) {
    writeFile(path("f.txt"), "x");
    EXPECT_TRUE(fileExists(path("f.txt")));
    EXPECT_FALSE(fileExists(tempDir()));
    EXPECT_FALSE(fileExists(path("missing")));
}

// On a case-insensitive folder (a FAT stick, a casefold directory) every
// spelling of a name is one file; a hard link stands in for that here. Such a
// spelling is listed, but removing it in favour of the other would delete the
// file itself.
TEST_F(FolderTest, OtherSpellingsOfOneFileAreNotRemoved) {
    ASSERT_TRUE(writeFile(path("run.rep"), "kept"));
    ASSERT_EQ(link(path("run.rep").c_str(), path("RUN.rep").c_str()), 0);
    ASSERT_TRUE(writeFile(path("Run.rep"), "another file"));
    const std::vector<std::string> spellings = filesNamedIgnoringCase(path("run.rep"));
    ASSERT_EQ(spellings.size(), 3u);
    EXPECT_EQ(spellings[0], path("run.rep"));
    for (const std::string& other : spellings)
        if (other != spellings[0]) removeUnlessSameFile(other, spellings[0]);
    EXPECT_EQ(readFile(path("run.rep")), "kept");
    EXPECT_TRUE(fileExists(path("RUN.rep")));
    EXPECT_FALSE(fileExists(path("Run.rep")));
    // A missing file to keep protects nothing.
    ASSERT_TRUE(writeFile(path("old.rep"), "x"));
    EXPECT_TRUE(removeUnlessSameFile(path("old.rep"), path("missing.rep")));
    EXPECT_FALSE(fileExists(path("old.rep")));
    EXPECT_FALSE(removeUnlessSameFile(path("old.rep"), path("missing.rep")));
}

// exFAT over FUSE gives every spelling of a name an inode of its own, so the
// inode cannot tell that "run.rep" is "RUN.rep" there; what the folder lists
// can. A spelling that is no entry of its own, or a kept file that is none, is
// the kept file itself and is never removed.
TEST_F(FolderTest, SpellingsTheFolderDoesNotListAreNeverRemoved) {
    ASSERT_TRUE(writeFile(path("RUN.rep"), "saved"));
    ASSERT_TRUE(writeFile(path("other.rep"), "other"));
    caseInsensitiveFolder = tempDir();
    struct Restore {
        ~Restore() { caseInsensitiveFolder.clear(); }
    } restore;
    struct stat a, b;
    ASSERT_EQ(stat(path("run.rep").c_str(), &a), 0);
    ASSERT_EQ(stat(path("RUN.rep").c_str(), &b), 0);
    ASSERT_NE(a.st_ino, b.st_ino);
    EXPECT_FALSE(removeUnlessSameFile(path("run.rep"), path("RUN.rep")));
    EXPECT_FALSE(removeUnlessSameFile(path("RUN.rep"), path("run.rep")));
    EXPECT_EQ(readFile(path("RUN.rep")), "saved");
    // A file listed on its own still goes.
    EXPECT_TRUE(removeUnlessSameFile(path("other.rep"), path("RUN.rep")));
    EXPECT_FALSE(fileExists(path("other.rep")));
}

TEST_F(FolderTest, CreateDirectoryMakesOneLevel) {
    EXPECT_EQ(createDirectory(path("a")), 0);
    EXPECT_EQ(createDirectory(path("a")), -1);  // exists: harmless
    EXPECT_EQ(createDirectory(path("x/y")), -1);  // no parents
    EXPECT_TRUE(isDir(path("a")));
    EXPECT_FALSE(isDir(path("x")));
    EXPECT_TRUE(createDirectories(path("p/q/r")));
    EXPECT_TRUE(isDir(path("p/q/r")));
    writeFile(path("file"), "");
    EXPECT_FALSE(createDirectories(path("file/sub")));
}

TEST_F(FolderTest, WorkingDirectoryRoundTrip) {
    ASSERT_TRUE(setWorkingDirectory(tempDir()));
    char* real = realpath(tempDir().c_str(), nullptr);
    EXPECT_EQ(getWorkingDirectory(), real);
    EXPECT_EQ(getProgramDataPath("Vaultwing"), real);
    free(real);
    EXPECT_FALSE(setWorkingDirectory(path("missing")));
}

TEST_F(FolderTest, UserDataPathUsesXdgDocumentsAndCreatesParents) {
    setenv("XDG_DOCUMENTS_DIR", path("docs/deep/").c_str(), 1);
    std::string root = getUserDataPath("Vaultwing");
    EXPECT_EQ(root, path("docs/deep/Vaultwing"));
    EXPECT_TRUE(isDir(root));
    EXPECT_EQ(getUserDataPath("Vaultwing"), root);  // existing folder is fine
}

TEST_F(FolderTest, UserDataPathFallsBackToHomeDocuments) {
    unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_EQ(mkdir(path("john.doe").c_str(), 0755), 0);
    setenv("HOME", path("john.doe").c_str(), 1);
    EXPECT_EQ(getUserDataPath("Vaultwing"), path("john.doe/Documents/Vaultwing"));
    EXPECT_TRUE(isDir(path("john.doe/Documents/Vaultwing")));
}

TEST_F(FolderTest, RelativeDocumentsFolderBecomesAbsolute) {
    ASSERT_TRUE(setWorkingDirectory(tempDir()));
    setenv("XDG_DOCUMENTS_DIR", "rel", 1);
    std::string root = getUserDataPath("V");
    EXPECT_EQ(root[0], '/');
    EXPECT_TRUE(isDir(path("rel/V")));
}

TEST_F(FolderTest, MessageBoxGoesToStderrAndLog) {
    int savedMax = Qor::Logger::maxLevel;
    Qor::Logger::maxLevel = 0;
    Qor::Logger::listeners.push_back(
        Qor::SmartPtr<Qor::LogListener>(Qor::smartNew<Qor::FileLogListener>(path("log.txt"))));
    testing::internal::CaptureStderr();
    EXPECT_EQ(messageBox("Error", "No sound device"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: No sound device\n");
    Qor::Logger::listeners.clear();
    Qor::Logger::maxLevel = savedMax;
    EXPECT_EQ(readFile(path("log.txt")), "0: Error: No sound device\r\n");
}

TEST(MessageBoxAndQuit, EndsWithStatusOne) {
    EXPECT_EXIT(messageBoxAndQuit("Error", "Unable to reopen video"), testing::ExitedWithCode(1),
                "Error: Unable to reopen video");
}

}  // namespace
