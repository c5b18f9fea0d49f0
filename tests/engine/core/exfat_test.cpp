// Names and damaged copies on a real exFAT folder mounted with FUSE, where
// letter case is ignored, each spelling of a name has an inode of its own, and
// neither hard links nor RENAME_NOREPLACE exist. Skipped where it cannot be
// mounted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "atomicfile.h"
#include "exfat_folder.h"
#include "temp_dir_test.h"
#include "utils.h"

namespace {

class ExfatTest : public vwtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (HasFatalFailure()) return;
        dir = path("mnt");
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string why;
        if (!exfat.mount(path("exfat.img"), dir, &why)) GTEST_SKIP() << "no exFAT folder: " << why;
    }
    void TearDown() override {
        exfat.unmount();  // before the folder is removed
        TempDirTest::TearDown();
    }
    std::vector<std::string> names() const { return exfat.names(); }
    std::string at(const std::string& name) const { return dir + "/" + name; }

    vwtest::ExfatFolder exfat;
    std::string dir;
};

// A save under other letters replaces the file; the old spelling, which still
// opens it under an inode of its own, is not a file to remove.
TEST_F(ExfatTest, TheOldSpellingOfASavedFileIsTheFileItself) {
    ASSERT_TRUE(Qor::writeFileAtomic(at("run.rep"), std::string("old")));
    ASSERT_TRUE(Qor::writeFileAtomic(at("RUN.rep"), std::string("new")));
    EXPECT_EQ(names(), std::vector<std::string>{"RUN.rep"});
    struct stat a, b;
    ASSERT_EQ(stat(at("run.rep").c_str(), &a), 0);
    ASSERT_EQ(stat(at("RUN.rep").c_str(), &b), 0);
    // The folder lists the one spelling the file has, so the names a save
    // under "RUN" would clear away are only the file itself,
    EXPECT_EQ(filesNamedIgnoringCase(at("RUN.rep")), std::vector<std::string>{at("RUN.rep")});
    removeOtherSpellings(at("RUN.rep"));
    // and the old spelling, asked for by name, is not removed either.
    EXPECT_FALSE(removeUnlessSameFile(at("run.rep"), at("RUN.rep")));
    EXPECT_EQ(readFile(at("RUN.rep")), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"RUN.rep"});
}

// Damaged files are copied and moved aside under free names there too.
TEST_F(ExfatTest, DamagedFilesAreKeptAside) {
    ASSERT_TRUE(writeFile(at("profiles.dat"), "first"));
    std::string name;
    EXPECT_TRUE(Qor::copyDamagedAside(at("profiles.dat"), &name));
    EXPECT_EQ(name, at("profiles.dat.damaged"));
    ASSERT_TRUE(writeFile(at("profiles.dat"), "second"));
    EXPECT_TRUE(Qor::moveDamagedAside(at("profiles.dat"), &name));
    EXPECT_EQ(name, at("profiles.dat.damaged.1"));
    EXPECT_EQ(readFile(at("profiles.dat.damaged")), "first");
    EXPECT_EQ(readFile(at("profiles.dat.damaged.1")), "second");
    EXPECT_EQ(names(), (std::vector<std::string>{"profiles.dat.damaged", "profiles.dat.damaged.1"}));
}

}  // namespace
