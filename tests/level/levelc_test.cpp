// The levelc tool end to end: compile, dump, errors.
#include <string>
#include <vector>

#include "level_test_util.h"
#include "run_program.h"
#include "temp_dir_test.h"

namespace {

class LevelcTest : public vwtest::TempDirTest {
protected:
    // Runs levelc with the arguments; returns its exit code and standard output.
    int run(const std::vector<std::string>& args, std::string* out = nullptr) {
        int rc = vwtest::runProgram(LEVELC_PATH, args, path("stdout.txt"), path("stderr.txt"));
        if (out) *out = readFile(path("stdout.txt"));
        return rc;
    }
};

}  // namespace

TEST_F(LevelcTest, CompileThenDumpGivesTheTextBack) {
    // Written as the loader leaves it (rock counter-clockwise, hole clockwise),
    // so the dump repeats it line for line.
    const std::string text =
        "polygon texture=3 properties=1\n  -4 -4\n  4 -4\n  4 4\n  -4 4\nend\n"
        "polygon texture=0 properties=0\n  -2 2\n  2 2\n  2 -2\n  -2 -2\nend\n"
        "object \"Start\" 0 -3\nobject \"Coin\" 1.5 0.25 sub=2\n";
    ASSERT_TRUE(writeFile(path("level.txt"), text));
    std::string out;
    ASSERT_EQ(run({path("level.txt"), path("level.quib")}, &out), 0);

    QuibLevel level;
    ASSERT_EQ(level.loadFromFilesystem(path("level.quib")), 0);
    EXPECT_NE(out.find(level.hash.getString()), std::string::npos) << out;

    ASSERT_EQ(run({"--dump", path("level.quib")}, &out), 0);
    size_t body = out.find('\n');
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(out.substr(0, 1), "#");
    EXPECT_EQ(out.substr(body + 1), text);

    // Reproducible: compiling again gives the same bytes.
    ASSERT_EQ(run({path("level.txt"), path("again.quib")}), 0);
    EXPECT_EQ(readFile(path("again.quib")), readFile(path("level.quib")));
}

TEST_F(LevelcTest, ErrorsAndUsage) {
    ASSERT_TRUE(writeFile(path("bad.txt"), "polygon\n0 0\n"));
    ASSERT_TRUE(writeFile(path("old.quib"), "previous"));
    EXPECT_EQ(run({path("bad.txt"), path("old.quib")}), 1);
    EXPECT_NE(readFile(path("stderr.txt")).find("line 1: polygon has no 'end'"), std::string::npos);
    EXPECT_EQ(readFile(path("old.quib")), "previous");  // nothing written

    // A level the game's loader would refuse is not written either.
    ASSERT_TRUE(writeFile(path("far.txt"), "polygon\n0 0\n1 0\n0 10000.01\nend\n"));
    EXPECT_EQ(run({path("far.txt"), path("old.quib")}), 1);
    EXPECT_NE(readFile(path("stderr.txt")).find("a vertex lies outside the coordinate bound"), std::string::npos)
        << readFile(path("stderr.txt"));
    EXPECT_EQ(readFile(path("old.quib")), "previous");

    EXPECT_EQ(run({path("missing.txt"), path("x.quib")}), 1);
    EXPECT_EQ(run({"--dump", path("missing.quib")}), 1);
    EXPECT_EQ(run({"--dump", path("bad.txt")}), 1);  // not a level file
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"--frobnicate", "a", "b"}), 2);
}

// The build compiles every level in one run: each must come out as it does
// alone (the save's scrambling starts from the same seed for each), and the
// first that fails stops the run with nothing written after it.
TEST_F(LevelcTest, SeveralLevelsInOneRunEachAsAlone) {
    ASSERT_TRUE(writeFile(path("a.txt"), "polygon\n  -4 -4\n  4 -4\n  4 4\nend\nobject \"Start\" 0 -3\n"));
    ASSERT_TRUE(writeFile(path("b.txt"), "polygon\n  -6 -6\n  6 -6\n  0 6\nend\nobject \"Coin\" 1 1\n"));
    ASSERT_EQ(run({path("a.txt"), path("a.quib")}), 0);
    ASSERT_EQ(run({path("b.txt"), path("b.quib")}), 0);
    std::string out;
    ASSERT_EQ(run({path("a.txt"), path("a2.quib"), path("b.txt"), path("b2.quib")}, &out), 0);
    EXPECT_EQ(readFile(path("a2.quib")), readFile(path("a.quib")));
    EXPECT_EQ(readFile(path("b2.quib")), readFile(path("b.quib")));
    EXPECT_NE(out.find(path("b2.quib")), std::string::npos) << out;

    ASSERT_TRUE(writeFile(path("bad.txt"), "polygon\n0 0\n"));
    EXPECT_EQ(run({path("bad.txt"), path("c.quib"), path("a.txt"), path("d.quib")}), 1);
    EXPECT_EQ(readFile(path("c.quib")), "");
    EXPECT_EQ(readFile(path("d.quib")), "");
    // An input without its output is a usage error, before anything is written.
    EXPECT_EQ(run({path("a.txt"), path("e.quib"), path("b.txt")}), 2);
    EXPECT_EQ(readFile(path("e.quib")), "");
}
