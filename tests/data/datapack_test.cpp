// The package builder: the same files give the same bytes, and a staging
// folder holding something the package must not carry gives no package.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>

#include "temp_dir_test.h"
#include "zippackage.h"

namespace {

int runDatapack(const std::string& out, const std::string& folder) {
    std::string cmd = std::string("'") + VW_DATAPACK_TOOL + "' '" + out + "' '" + folder + "' >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

class Datapack : public vwtest::TempDirTest {
protected:
    void makeTree(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& f : files) {
            std::string full = path("stage/" + f.first);
            for (size_t i = tempDir().size() + 1; i < full.size(); ++i)
                if (full[i] == '/') mkdir(full.substr(0, i).c_str(), 0755);
            if (full.back() != '/') ASSERT_TRUE(writeFile(full, f.second));
        }
    }
};

TEST_F(Datapack, SameFilesGiveTheSameBytes) {
    ASSERT_EQ(runDatapack(path("a.dat"), VW_MEDIA_STAGE), 0);
    ASSERT_EQ(runDatapack(path("b.dat"), VW_MEDIA_STAGE), 0);
    std::string a = readFile(path("a.dat"));
    EXPECT_GT(a.size(), 100000u);
    EXPECT_EQ(a, readFile(path("b.dat")));
    EXPECT_EQ(a, readFile(VW_DATA_DAT)) << "the build's package is the one its files give";
}

TEST_F(Datapack, PacksFilesOnlySortedWithAFixedTime) {
    makeTree({{"media/b.txt", "b"}, {"media/a.txt", "a"}, {"lev/Noob/", ""}, {"lev/order.txt", "Noob\n"}});
    ASSERT_EQ(runDatapack(path("p.dat"), path("stage")), 0);
    Qor::ZipPackage zip;
    ASSERT_EQ(zip.setPackage(path("p.dat")), 0);
    EXPECT_EQ(zip.getNames(), (std::vector<std::string>{"lev/order.txt", "media/a.txt", "media/b.txt"}));
    std::string bytes = readFile(path("p.dat"));
    // Local header of the first entry: DOS time 0, date 2000-01-01.
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(10, 4), std::string("\x00\x00\x21\x28", 4));
}

TEST_F(Datapack, RefusesWhatThePackageMustNotHoldAndWritesNothing) {
    const char* bad[] = {"lev/Named Replays/Last Replay.rep", "scorecache.dat", "lev/Custom Levels/x.quib",
                         "lev/Noob/Playtest.quib", "media/music/Noob.ogg", "lev/Noob/notes"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        std::string dir = std::string("stage");
        makeTree({{"media/a.txt", "a"}, {b, "x"}});
        EXPECT_EQ(runDatapack(path("bad.dat"), path(dir)), 1);
        EXPECT_FALSE(exists(path("bad.dat")));
        EXPECT_FALSE(exists(path("bad.dat.tmp")));
        std::system(("rm -rf '" + path(dir) + "'").c_str());
    }
}
