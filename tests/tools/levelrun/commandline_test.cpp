// levelrun's command line: the README table is measured on the published seed
// set alone, with its own number of attempts, over every level; anything else
// is refused before a level is read. The levels folder here is empty, so a
// command line that passes ends with "no levels" (1) and a refused one with
// the usage (2); neither writes the README.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir_test.h"

using LevelrunCommandLine = vwtest::TempDirTest;

TEST_F(LevelrunCommandLine, TheReadmeTableTakesOnlyThePublishedSeeds) {
    const std::string levels = tempDir() + "/levels", runs = tempDir() + "/runs.txt",
                      readme = tempDir() + "/README.md";
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"measure", levels, runs, "--readme", readme}, 1},
        {{"measure", levels, runs, "--readme", readme, "--first-seed", "50001"}, 1},
        {{"measure", levels, runs, "--readme", readme, "--first-seed", "1001"}, 2},
        {{"measure", levels, runs, "--first-seed", "50002", "--readme", readme}, 2},
        {{"measure", levels, runs, "--readme", readme, "--runs", "20"}, 2},
        {{"measure", levels, runs, "--readme", readme, "--level", "Gosu"}, 2},
        {{"measure", levels, runs, "--first-seed", "1001", "--runs", "5"}, 1},
        {{"measure", levels, runs, "--first-seed", "0"}, 2},
        {{"measure", levels, runs, "--first-seed"}, 2},
        {{"solve", levels, runs, "--first-seed", "1001"}, 2},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        EXPECT_EQ(c.status, vwtest::runProgram(VW_LEVELRUN_TOOL, c.args));
        struct stat st;
        EXPECT_NE(0, stat(readme.c_str(), &st)) << "the README was written";
    }
}
