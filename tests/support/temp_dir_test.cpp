/*
 * Gives each test its own folder made by mkdtemp and, in the derived fixture, enters it for the
 * length of the test. TearDown goes back to the old directory first, then deletes the folder or
 * keeps it after a failure.
 */
#include "temp_dir_test.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vwtest {

void TempDirTest::SetUp() {
    const char* base = getenv("TMPDIR");
    // mkdtemp overwrites the X characters in place, so templ ends up holding the real name.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vwtest.XXXXXX";
    char* made = mkdtemp(&templ[0]);
    ASSERT_NE(made, nullptr) << "cannot create a temporary folder";
    dir_ = templ;
}

void TempDirTest::TearDown() {
    if (dir_.empty()) return;
    if (HasFailure()) {
        printf("[ kept     ] test files in %s\n", dir_.c_str());
        return;
    }
    removeTree(dir_);
}

bool TempDirTest::writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

std::string TempDirTest::readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void InTempDirTest::SetUp() {
    TempDirTest::SetUp();
    // A failed ASSERT returns only from the base SetUp, so it must be checked for here.
    if (HasFatalFailure()) return;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldDir_ = buf;
    ASSERT_EQ(chdir(tempDir().c_str()), 0);
}

void InTempDirTest::TearDown() {
    if (!oldDir_.empty()) (void)chdir(oldDir_.c_str());
    TempDirTest::TearDown();
}

static int removeEntry(const char* p, const struct stat*, int, struct FTW*) {
    return ::remove(p);
}

void removeTree(const std::string& path) {
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
    // removes symbolic links without following them.
    nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace vwtest
