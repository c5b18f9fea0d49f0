// The package builder: the same files give the same bytes, and a staging
// folder holding something the package must not carry gives no package.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "run_program.h"
#include "temp_dir_test.h"
#include "zippackage.h"

namespace {

// Runs a tool with two arguments, output discarded.
int run(const std::string& tool, const std::string& a, const std::string& b) {
    return vwtest::runProgram(tool, {a, b});
}

int runDatapack(const std::string& out, const std::string& folder) { return run(VW_DATAPACK_TOOL, out, folder); }

// Relative names of the files under `root`, recursively.
void listFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    // rel is empty for the root and grows by one folder per level, so the names come out relative
    // with slashes between. They are appended in directory order, unsorted. A folder that cannot
    // be opened adds nothing and reports nothing, so callers check the count.
    DIR* d = opendir((rel.empty() ? root : root + "/" + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Following these two entries would make the recursion run in circles.
        if (n == "." || n == "..") continue;
        std::string r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        if (stat((root + "/" + r).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) listFiles(root, r, out);
        else out.push_back(r);
    }
    closedir(d);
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
            // Creates the parent folders one slash at a time, starting behind the temporary
            // folder. An existing folder just makes mkdir fail, which is ignored. For "lev/Noob/"
            // this makes stage, stage/lev and stage/lev/Noob, and the trailing slash then means
            // that no file is written.
            for (size_t i = tempDir().size() + 1; i < full.size(); ++i)
                if (full[i] == '/') mkdir(full.substr(0, i).c_str(), 0755);
            if (full.back() != '/') ASSERT_TRUE(writeFile(full, f.second));
        }
    }
};

TEST_F(Datapack, SameFilesGiveTheSameBytes) {
    // Two runs under different output names: neither the name nor the moment of the run may leave
    // a trace in the bytes.
    ASSERT_EQ(runDatapack(path("a.dat"), VW_MEDIA_STAGE), 0);
    ASSERT_EQ(runDatapack(path("b.dat"), VW_MEDIA_STAGE), 0);
    std::string a = readFile(path("a.dat"));
    // Keeps the comparison from passing on two packages that are equal because they hold next to
    // nothing.
    EXPECT_GT(a.size(), 100000u);
    EXPECT_EQ(a, readFile(path("b.dat")));
    EXPECT_EQ(a, readFile(VW_DATA_DAT)) << "the build's package is the one its files give";
}

TEST_F(Datapack, PacksFilesOnlySortedWithAFixedTime) {
    // b comes before a to show that the builder sorts, and the empty folder lev/Noob must leave no
    // entry.
    makeTree({{"media/b.txt", "b"}, {"media/a.txt", "a"}, {"lev/Noob/", ""}, {"lev/order.txt", "Noob\n"}});
    ASSERT_EQ(runDatapack(path("p.dat"), path("stage")), 0);
    Qor::ZipPackage zip;
    ASSERT_EQ(zip.setPackage(path("p.dat")), 0);
    EXPECT_EQ(zip.getNames(), (std::vector<std::string>{"lev/order.txt", "media/a.txt", "media/b.txt"}));
    std::string bytes = readFile(path("p.dat"));
    // Local header of the first entry: DOS time 0, date 2000-01-01.
    ASSERT_GT(bytes.size(), 14u);
    // Time and date are two little-endian words at offsets 10 and 12. The date reads 0x2821: year
    // 20 after 1980, month 1, day 1. The explicit length is needed because the string begins with
    // zero bytes.
    EXPECT_EQ(bytes.substr(10, 4), std::string("\x00\x00\x21\x28", 4));
}

TEST_F(Datapack, RefusesWhatThePackageMustNotHoldAndWritesNothing) {
    const char* bad[] = {"lev/Named Replays/Last Replay.rep", "scorecache.dat", "lev/Custom Levels/x.quib",
                         "lev/Noob/Playtest.quib", "media/music/Noob.ogg", "lev/Noob/notes"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        std::string dir = std::string("stage");
        // One harmless file lies beside the bad one, so the refusal cannot come from an empty
        // folder.
        makeTree({{"media/a.txt", "a"}, {b, "x"}});
        EXPECT_EQ(runDatapack(path("bad.dat"), path(dir)), 1);
        EXPECT_FALSE(exists(path("bad.dat")));
        EXPECT_FALSE(exists(path("bad.dat.tmp")));
        // The stage is removed after each round; otherwise the previous bad file would cause the
        // next refusal.
        vwtest::removeTree(path(dir));
    }
}

// A second build must give the same package: every generator gives the same
// bytes from the same sources (level identities included, which scores and
// replays refer to).
TEST_F(Datapack, RegeneratingGivesTheSameFiles) {
    // Textures and sounds are generated into one folder, as they are compared with one stage.
    // Models go to a folder of their own because their reference is the generator's output folder.
    struct Kind {
        const char* what;
        std::string made, reference;
    } kinds[] = {
        {"textures", path("gen"), VW_MEDIA_STAGE},
        {"sounds", path("gen"), VW_MEDIA_STAGE},
        {"models", path("models"), std::string(VW_MEDIA_GEN) + "/models"},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        mkdir(k.made.c_str(), 0755);
        ASSERT_EQ(run(VW_MEDIAGEN_TOOL, k.what, k.made), 0);
    }
    std::vector<std::string> made;
    listFiles(path("gen"), "", made);
    // The loop below walks only the files just made, so this count is what notices one that was
    // not generated.
    EXPECT_EQ(made.size(), 61u + 19u + 4u);  // two sounds have three variants
    for (const std::string& f : made)
        EXPECT_EQ(readFile(path("gen/" + f)), readFile(std::string(VW_MEDIA_STAGE) + "/" + f)) << f;
    // listFiles appends, so the names from the first folder have to go first.
    made.clear();
    listFiles(path("models"), "", made);
    EXPECT_EQ(made.size(), 42u);
    for (const std::string& f : made)
        EXPECT_EQ(readFile(path("models/" + f)), readFile(std::string(VW_MEDIA_GEN) + "/models/" + f)) << f;

    std::vector<std::string> levels;
    listFiles(VW_LEVEL_SOURCES, "", levels);
    int compiled = 0;
    for (const std::string& t : levels) {
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // make compare throw. The order files are no level sources and are passed over.
        if (t.size() < 4 || t.compare(t.size() - 4, 4, ".txt") != 0 || t.find("order.txt") != std::string::npos) continue;
        SCOPED_TRACE(t);
        ASSERT_EQ(run(VW_LEVELC_TOOL, std::string(VW_LEVEL_SOURCES) + "/" + t, path("level.quib")), 0);
        // A source "Noob/x.txt" is compared with "lev/Noob/x.quib" in the stage; level.quib is
        // overwritten in each round.
        std::string quib = t.substr(0, t.size() - 4) + ".quib";
        EXPECT_EQ(readFile(path("level.quib")), readFile(std::string(VW_MEDIA_STAGE) + "/lev/" + quib));
        ++compiled;
    }
    // Without this, a source folder that could not be opened would pass with nothing compared.
    EXPECT_GE(compiled, 6);
}
