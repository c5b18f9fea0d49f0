// tools/an8toqmdl end to end: its exit codes, and that what it writes is a model
// the game loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "an8converter.h"
#include "basicmodel.h"
#include "file_size_limit.h"
#include "memoryreadfile.h"
#include "run_program.h"
#include "temp_dir_test.h"

namespace {

using Qor::AN8Converter;

const char* const kTriangle = R"(object { "o"
  mesh {
    materiallist { materialname { "a" } }
    points { (0 0 0) (1 0 0) (0 1 0) }
    faces { 3 0 0 -1 ( (0) (1) (2) ) }
  }
})";

const char* const kQuad = R"(object { "q"
  mesh {
    materiallist { materialname { "a" } }
    points { (0 0 0) (2 0 0) (2 2 0) (0 2 0) }
    faces { 4 0 0 -1 ( (0) (1) (2) (3) ) }
  }
})";

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class An8ToQmdl : public vwtest::TempDirTest {
protected:
    int run(const std::vector<std::string>& args) {
        return vwtest::runProgram(AN8TOQMDL_EXE, args, path("out.txt"), path("out.txt"));
    }
};

TEST_F(An8ToQmdl, WritesAModelTheGameLoads) {
    writeFile(path("tri.an8"), kTriangle);
    ASSERT_EQ(run({path("tri.an8"), path("tri.qmdl")}), AN8Converter::EXPORT_OK);
    std::string bytes = readFile(path("tri.qmdl"));
    Qor::MemoryReadFile in(bytes.data(), (int)bytes.size());
    Qor::BasicModel model;
    ASSERT_EQ(model.read(in), Qor::BasicModel::LOAD_OK);
    EXPECT_EQ(model.vertices.size(), 3u);
}

TEST_F(An8ToQmdl, ExitCodesNameWhatWentWrong) {
    writeFile(path("tri.an8"), kTriangle);
    // No scene: wrong arguments, or a scene file that cannot be read.
    EXPECT_EQ(run({path("tri.an8")}), AN8Converter::EXPORT_NO_SCENE);
    EXPECT_EQ(run({path("missing.an8"), path("m.qmdl")}), AN8Converter::EXPORT_NO_SCENE);
    EXPECT_FALSE(exists(path("m.qmdl")));
    // The model cannot be created in a folder that does not exist.
    EXPECT_EQ(run({path("tri.an8"), path("no/such/m.qmdl")}), AN8Converter::EXPORT_CANNOT_CREATE);
    // A write that fails part-way (a full disk) leaves no model, and no older one
    // that could pass for this scene's.
    writeFile(path("old.qmdl"), "older model");
    {
        vwtest::FileSizeLimit limit(8);  // the child program inherits the limit
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(run({path("tri.an8"), path("old.qmdl")}), AN8Converter::EXPORT_WRITE_FAILED);
    }
    EXPECT_FALSE(exists(path("old.qmdl")));
}

// The build converts every model in one run: each scene with a converter of
// its own (a second scene's model holds its own points only), and the first
// that fails stops the run with its code, nothing written after it.
TEST_F(An8ToQmdl, SeveralScenesInOneRun) {
    writeFile(path("tri.an8"), kTriangle);
    writeFile(path("quad.an8"), kQuad);
    ASSERT_EQ(run({path("tri.an8"), path("a.qmdl")}), AN8Converter::EXPORT_OK);
    ASSERT_EQ(run({path("quad.an8"), path("b.qmdl")}), AN8Converter::EXPORT_OK);
    ASSERT_EQ(run({path("tri.an8"), path("a2.qmdl"), path("quad.an8"), path("b2.qmdl")}), AN8Converter::EXPORT_OK);
    EXPECT_EQ(readFile(path("a2.qmdl")), readFile(path("a.qmdl")));
    EXPECT_EQ(readFile(path("b2.qmdl")), readFile(path("b.qmdl")));
    EXPECT_NE(readFile(path("a.qmdl")), readFile(path("b.qmdl")));

    EXPECT_EQ(run({path("tri.an8"), path("c.qmdl"), path("missing.an8"), path("d.qmdl"), path("quad.an8"),
                   path("e.qmdl")}),
              AN8Converter::EXPORT_NO_SCENE);
    EXPECT_TRUE(exists(path("c.qmdl")));
    EXPECT_FALSE(exists(path("d.qmdl")));
    EXPECT_FALSE(exists(path("e.qmdl")));
    EXPECT_EQ(run({path("tri.an8"), path("f.qmdl"), path("quad.an8")}), AN8Converter::EXPORT_NO_SCENE);
    EXPECT_FALSE(exists(path("f.qmdl")));
}

}  // namespace
