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

}  // namespace
