// Atomic saves and the copy of damaged files.
#include "atomicfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "file_size_limit.h"
#include "readfile.h"
#include "temp_dir_test.h"

namespace {
// While set, this program's file system behaves like exFAT over FUSE: no
// RENAME_NOREPLACE (EINVAL) and no hard links (EPERM).
std::atomic<bool> noLinkNoReplace(false);
}  // namespace

// Stand in for the C library's calls (the test program's own definitions win at
// link time); otherwise they go straight to the kernel as the library's do.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    if (noLinkNoReplace && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, flags);
}
extern "C" int link(const char* from, const char* to) noexcept {
    if (noLinkNoReplace) {
        errno = EPERM;
        return -1;
    }
    return (int)syscall(SYS_link, from, to);
}

namespace {

class AtomicFileTest : public vwtest::TempDirTest {
protected:
    // Names in the test folder, to see that no temporary file is left behind.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        DIR* d = opendir(tempDir().c_str());
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
    int modeOf(const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
    }
};

TEST_F(AtomicFileTest, WritesAndReplaces) {
    std::string p = path("scorecache.dat");
    EXPECT_TRUE(Qor::writeFileAtomic(p, std::string("first")));
    EXPECT_EQ(readFile(p), "first");
    std::vector<char> second = {'2', '\0', 'x'};
    EXPECT_TRUE(Qor::writeFileAtomic(p, second));
    EXPECT_EQ(readFile(p), std::string("2\0x", 3));
    EXPECT_TRUE(Qor::writeFileAtomic(p, static_cast<const void*>(nullptr), 0));
    EXPECT_EQ(readFile(p), "");
    EXPECT_EQ(names(), std::vector<std::string>{"scorecache.dat"});
}

TEST_F(AtomicFileTest, ExactModeForPrivateFiles) {
    std::string p = path("profiles.dat");
    writeFile(p, "old");
    chmod(p.c_str(), 0644);
    mode_t old = umask(0);  // the mode must not depend on the umask
    EXPECT_TRUE(Qor::writeFileAtomic(p, std::string("token"), 0600));
    umask(old);
    EXPECT_EQ(modeOf(p), 0600);
    EXPECT_EQ(readFile(p), "token");
}

TEST_F(AtomicFileTest, FailedSaveKeepsTheOldFile) {
    std::string p = path("config.ini");
    writeFile(p, "old contents");
    // A file-size limit makes the write itself fail, even for root.
    bool ok;
    {
        vwtest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        ok = Qor::writeFileAtomic(p, std::string(100000, 'n'));
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(p), "old contents");
    EXPECT_EQ(names(), std::vector<std::string>{"config.ini"});

    EXPECT_FALSE(Qor::writeFileAtomic(path("missing/x.dat"), std::string("x")));
    EXPECT_FALSE(Qor::writeFileAtomic("", std::string("x")));
}

TEST_F(AtomicFileTest, StreamFormCommitsOrLeavesNothing) {
    std::string p = path("s.dat");
    {
        Qor::AtomicFile f;
        ASSERT_TRUE(f.open(p));
        EXPECT_TRUE(writeString("abc", f.file()));
        EXPECT_NE(access(p.c_str(), F_OK), 0);
        EXPECT_TRUE(f.commit());
    }
    EXPECT_EQ(readFile(p), std::string("\x03\0\0\0abc", 7));
    {
        Qor::AtomicFile f;
        ASSERT_TRUE(f.open(p));
        fputs("never committed", f.file());
    }
    EXPECT_EQ(readFile(p), std::string("\x03\0\0\0abc", 7));
    EXPECT_EQ(names(), std::vector<std::string>{"s.dat"});
    Qor::AtomicFile unopened;
    EXPECT_FALSE(unopened.commit());
}

TEST_F(AtomicFileTest, DamagedCopyKeepsBytesAndMode) {
    std::string p = path("profiles.dat");
    writeFile(p, std::string("half a record\0\x01", 15));
    chmod(p.c_str(), 0600);
    EXPECT_TRUE(Qor::copyDamagedAside(p));
    EXPECT_EQ(readFile(p + ".damaged"), readFile(p));
    EXPECT_EQ(modeOf(p + ".damaged"), 0600);
    const std::string first = readFile(p);
    // Each later damage gets a copy of its own; none replaces an earlier one.
    for (const char* later : {"newer", "newest"}) {
        writeFile(p, later);
        std::string name;
        EXPECT_TRUE(Qor::copyDamagedAside(p, &name));
        EXPECT_EQ(readFile(name), later);
    }
    EXPECT_EQ(readFile(p + ".damaged"), first);
    EXPECT_EQ(readFile(p + ".damaged.1"), "newer");
    EXPECT_EQ(readFile(p + ".damaged.2"), "newest");
    EXPECT_FALSE(Qor::copyDamagedAside(path("missing.dat")));
    EXPECT_FALSE(Qor::copyDamagedAside(tempDir()));
}

// Where the folder has neither RENAME_NOREPLACE nor hard links (exFAT over
// FUSE), damaged files are still kept aside under free names, and a name
// another program holds is still never replaced.
TEST_F(AtomicFileTest, DamagedFilesAreKeptAsideWithoutLinksOrNoReplaceRename) {
    struct Restore {
        ~Restore() { noLinkNoReplace = false; }
    } restore;
    noLinkNoReplace = true;
    const std::string p = path("profiles.dat");
    ASSERT_TRUE(writeFile(p + ".damaged", "another program's"));
    ASSERT_TRUE(writeFile(p, "first"));
    std::string name;
    EXPECT_TRUE(Qor::copyDamagedAside(p, &name));
    EXPECT_EQ(name, p + ".damaged.1");
    EXPECT_EQ(readFile(name), "first");
    ASSERT_TRUE(writeFile(p, "second"));
    EXPECT_TRUE(Qor::moveDamagedAside(p, &name));
    EXPECT_EQ(name, p + ".damaged.2");
    EXPECT_EQ(readFile(name), "second");
    EXPECT_EQ(readFile(p + ".damaged"), "another program's");
    EXPECT_EQ(names(), (std::vector<std::string>{"profiles.dat.damaged", "profiles.dat.damaged.1",
                                                 "profiles.dat.damaged.2"}));
}

// Two programs that find the same file damaged at once (two starts of the game)
// each keep a copy: neither takes a name the other has just filled, however
// their steps interleave, with or without RENAME_NOREPLACE and hard links.
TEST_F(AtomicFileTest, DamagedCopiesMadeAtOnceKeepTheirOwnNames) {
    struct Restore {
        ~Restore() { noLinkNoReplace = false; }
    } restore;
    for (const char* file : {"profiles.dat", "scorecache.dat"}) {
        noLinkNoReplace = std::string(file) == "scorecache.dat";
        SCOPED_TRACE(noLinkNoReplace ? "no hard links, no RENAME_NOREPLACE" : "full file system");
        const std::string p = path(file);
        ASSERT_TRUE(writeFile(p, std::string(256 * 1024, 'd')));
        const int threads = 4, copiesEach = 6;
        std::atomic<bool> go(false);
        std::atomic<int> kept(0);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < copiesEach; ++i)
                    if (Qor::copyDamagedAside(p)) ++kept;
            });
        go = true;
        for (std::thread& w : workers) w.join();
        EXPECT_EQ(kept.load(), threads * copiesEach);
        std::vector<std::string> copies, others;
        for (const std::string& n : names())
            (n.rfind(std::string(file) + ".damaged", 0) == 0 ? copies : others).push_back(n);
        EXPECT_EQ(copies.size(), (size_t)(threads * copiesEach));
        for (const std::string& n : copies) EXPECT_EQ(readFile(path(n)).size(), 256u * 1024) << n;
        for (const std::string& n : others) ::unlink(path(n).c_str());
        for (const std::string& n : copies) ::unlink(path(n).c_str());
        EXPECT_EQ(others, std::vector<std::string>{file});  // no temporary file is left
    }
}

// A file that cannot be copied is moved aside, under a name no earlier copy has.
TEST_F(AtomicFileTest, DamagedFileMovedAsideKeepsEarlierCopies) {
    const std::string p = path("scorecache.dat");
    ASSERT_TRUE(writeFile(p + ".damaged", "first"));
    ASSERT_TRUE(writeFile(p + ".damaged.1", "second"));
    ASSERT_TRUE(writeFile(p, "third"));
    std::string name;
    EXPECT_TRUE(Qor::moveDamagedAside(p, &name));
    EXPECT_EQ(name, p + ".damaged.2");
    EXPECT_EQ(readFile(name), "third");
    EXPECT_NE(access(p.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(p + ".damaged"), "first");
    EXPECT_EQ(readFile(p + ".damaged.1"), "second");
    EXPECT_FALSE(Qor::moveDamagedAside(p, &name));
}

// A save killed before its rename leaves <name>.tmp<pid>_<n>; the next start
// deletes exactly those, and never the file of a save still running elsewhere.
TEST_F(AtomicFileTest, StaleTemporaryFilesAreRemovedAndNothingElse) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);  // a process id that has surely ended
    const std::string dead = std::to_string((long)child), live = std::to_string((long)getppid());
    const std::vector<std::string> stale = {"profiles.dat.tmp" + dead + "_0", "scorecache.dat.tmp" + dead + "_17",
                                            "a b.rep.tmp" + std::to_string((long)getpid()) + "_3"};
    const std::vector<std::string> kept = {
        "profiles.dat",           "scorecache.dat.tmp",          "x.tmp" + dead,           "x.tmp" + dead + "_",
        "x.tmp_3",                "x.tmp" + dead + "_3a",        "x.tmp" + dead + "_3.rep",
        "x.tmp" + live + "_0",    "x.tmp-" + dead + "_1",        "config.ini.damaged"};
    for (const std::string& n : stale) writeFile(path(n), "half");
    for (const std::string& n : kept) writeFile(path(n), "keep");
    ASSERT_EQ(mkdir(path("dir.tmp" + dead + "_2").c_str(), 0755), 0);
    EXPECT_EQ(Qor::removeStaleTempFiles(tempDir()), (int)stale.size());
    std::vector<std::string> expected = kept;
    expected.push_back("dir.tmp" + dead + "_2");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

}  // namespace
