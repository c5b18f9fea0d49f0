// Scene to model conversion: a scene written here is converted, read back as a
// model and compared with its source; broken scenes still give loadable models.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "an8_scene.h"
#include "an8converter.h"
#include "basicmodel.h"
#include "device.h"
#include "file_size_limit.h"
#include "fileninja.h"
#include "memoryreadfile.h"
#include "temp_dir_test.h"
#include "utils.h"

using namespace Qor;

namespace {

using rendertest::convertScene;

// Reads model bytes; the model must be valid.
void readModel(const std::string& bytes, BasicModel& model) {
    // The helper's ASSERT only leaves the helper, not the test that called it. The callers
    // therefore assert the list sizes before they index into the model.
    MemoryReadFile in(bytes.data(), (int)bytes.size());
    ASSERT_EQ(model.read(in), BasicModel::LOAD_OK);
    // Stopping exactly at the end shows that writer and reader agree on the layout; a field
    // written but not read would leave bytes over.
    EXPECT_EQ(in.tell(), (int)bytes.size()) << "the converter wrote more than the reader reads";
}

// An expected vertex in the order position, texture coordinates, normal, so that a test can write
// it as one braced row.
struct V {
    float x, y, z, u, v, nx, ny, nz;
};

// Compares field by field with float tolerance; callers that loop add a trace to tell which vertex
// failed.
void expectVertex(const BasicModel::Vertex& got, const V& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
    EXPECT_FLOAT_EQ(got.u, want.u);
    EXPECT_FLOAT_EQ(got.v, want.v);
    EXPECT_FLOAT_EQ(got.nx, want.nx);
    EXPECT_FLOAT_EQ(got.ny, want.ny);
    EXPECT_FLOAT_EQ(got.nz, want.nz);
}

// Flattens the triangles to three indices each, in order, so that a whole face list can be
// compared with one vector.
std::vector<uint32_t> indices(const BasicModel::FaceList& fl) {
    std::vector<uint32_t> out;
    for (const BasicModel::Face& f : fl.faces) out.insert(out.end(), f.v, f.v + 3);
    return out;
}

// A quad and a triangle over three materials (one of them the default), with
// normals, texture coordinates, a texture and a base that moves the mesh.
const char* const kScene = R"(header { version { "0.98" } build { "2008.01.01" } }
texture { "plasma" file { "C:\\art\\plasma.png" } }
object { "thing"
  material { "red" surface { diffuse { rgb { 255 0 0 } } } }
  material { "tex" surface { diffuse { rgb { 10 20 30 } texturename { "plasma" } } } }
  mesh {
    name { "mesh01" }
    base { origin { (1 2 3) } orientation { (0 0 0 1) } }
    materiallist { materialname { "red" } materialname { " -- default --" } materialname { "tex" } }
    points { (0 0 0) (1 0 0) (1 1 0) (0 1 0) (2 0 0) }
    normals { (0 0 1) (0 0 -1) }
    texcoords { (0 0) (1 0) (1 1) (0 1) }
    faces {
      4 6 0 -1 ( (0 0 0) (1 0 1) (2 0 2) (3 0 3) )
      3 2 2 -1 ( (1 1) (4 1) (2 1) )
    }
  }
}
)";

// For the tests that name files of their own in the temporary folder; the others only handle
// converted bytes.
class AN8ConverterFile : public vwtest::TempDirTest {};

TEST_F(AN8ConverterFile, ASceneConvertsAndLoadsBackAsItsSource) {
    std::string scenePath = path("thing.an8");
    ASSERT_TRUE(writeFile(scenePath, kScene));
    AN8Converter conv;
    ASSERT_EQ(conv.load(scenePath), 0);
    ASSERT_EQ(conv.exportQMDL(path("thing.qmdl")), AN8Converter::EXPORT_OK);
    EXPECT_EQ(readFile(path("thing.qmdl")).substr(0, 4), "QMDL");

    // Loaded the way the game loads it: through the device's file system.
    Device device;
    device.fileNinja = new FileNinja();
    ASSERT_EQ(device.fileNinja->addSearchPath(tempDir() + "/", "_directory"), 0);
    // The global points to a local variable, so it is cleared right after the load and before the
    // ASSERT, which could leave the test and let the pointer dangle.
    g_device = &device;
    BasicModel model;
    int rc = model.load("thing.qmdl");
    g_device = nullptr;
    ASSERT_EQ(rc, BasicModel::LOAD_OK);

    ASSERT_EQ(model.materials.size(), 3u);
    // The order is that of the mesh's materiallist, with the default between the two defined
    // materials. The scene gives three colour numbers and alpha is filled in as 255; the default
    // material is grey 100.
    const unsigned char red[4] = {255, 0, 0, 255}, grey[4] = {100, 100, 100, 255}, tex[4] = {10, 20, 30, 255};
    EXPECT_EQ(0, memcmp(model.materials[0].colour, red, 4));
    EXPECT_EQ(model.materials[0].texname, "");
    EXPECT_EQ(0, memcmp(model.materials[1].colour, grey, 4));
    EXPECT_EQ(0, memcmp(model.materials[2].colour, tex, 4));
    // The material names the texture "plasma", and the model gets the file of that texture chunk.
    // The doubled backslashes of the scene have become single ones.
    EXPECT_EQ(model.materials[2].texname, "C:\\art\\plasma.png");

    // The quad fans into (1,0,2) and (2,0,3); the base adds (1,2,3) to every
    // position and leaves the normals alone; equal corners share a vertex.
    const V want[] = {
        {2, 2, 3, 1, 0, 0, 0, 1},   // point 1
        {1, 2, 3, 0, 0, 0, 0, 1},   // point 0
        {2, 3, 3, 1, 1, 0, 0, 1},   // point 2
        {1, 3, 3, 0, 1, 0, 0, 1},   // point 3
        {3, 2, 3, 0, 0, 0, 0, -1},  // point 4 of the triangle, other normal
        {2, 2, 3, 0, 0, 0, 0, -1},  // point 1 again, but its normal differs
        {2, 3, 3, 0, 0, 0, 0, -1},  // point 2 again
    };
    // Seven vertices: the quad's two triangles have six corners but share two of them, which
    // leaves four, and the triangle adds three. Its points 1 and 2 are stored again because a
    // vertex is shared only when position, texture coordinates and normal all match.
    ASSERT_EQ(model.vertices.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < model.vertices.size(); ++i) {
        SCOPED_TRACE(i);
        expectVertex(model.vertices[i], want[i]);
    }

    // Material 1 has no faces and so gets no list. The position of a list is therefore not its
    // material number; the material field has to be read.
    ASSERT_EQ(model.faceLists.size(), 2u);
    EXPECT_EQ(model.faceLists[0].material, 0);
    // Corners (1,0,2) and (2,0,3) become these indices because vertices are numbered by first use:
    // corner 1 is vertex 0, corner 0 is vertex 1.
    EXPECT_EQ(indices(model.faceLists[0]), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(model.faceLists[1].material, 2);
    // The same swap of the first two corners applies to the triangle: its points 1, 4, 2 come out
    // as 4, 1, 2, which are vertices 4, 5 and 6.
    EXPECT_EQ(indices(model.faceLists[1]), (std::vector<uint32_t>{4, 5, 6}));
}

TEST(AN8Converter, FaceListsFollowMaterialOrder) {
    BasicModel model;
    // The third number of a face is its material, so the faces arrive as 2, 0, 2, 1 and have to be
    // gathered by material.
    readModel(convertScene(R"(object { "o"
  mesh {
    materiallist { materialname { "a" } materialname { "b" } materialname { "c" } }
    points { (0 0 0) (1 0 0) (0 1 0) (1 1 0) }
    faces {
      3 0 2 -1 ( (0) (1) (2) )
      3 0 0 -1 ( (1) (2) (3) )
      3 0 2 -1 ( (2) (3) (0) )
      3 0 1 -1 ( (3) (0) (1) )
    }
  }
})"),
              model);
    ASSERT_EQ(model.faceLists.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model.faceLists[i].material, i);
    EXPECT_EQ(model.faceLists[0].faces.size(), 1u);
    EXPECT_EQ(model.faceLists[1].faces.size(), 1u);
    // The two faces of material 2 were not neighbours in the scene, yet they end up in one list.
    EXPECT_EQ(model.faceLists[2].faces.size(), 2u);
    // Without texcoords and normals every vertex has u = v = 0 and a zero normal.
    for (const BasicModel::Vertex& v : model.vertices) {
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
        EXPECT_EQ(v.nx, 0.0f);
        EXPECT_EQ(v.ny, 0.0f);
        EXPECT_EQ(v.nz, 0.0f);
    }
    // Materials the object does not define are grey.
    for (const BasicModel::Material& m : model.materials) EXPECT_EQ(m.colour[0], 100);
}

TEST(AN8Converter, ColourNumbersKeepTheLow8BitsOfTheirIntegerPart) {
    BasicModel model;
    // The three materials cover a fraction, numbers outside 0 to 255, and a material that is
    // defined but has no surface.
    readModel(convertScene(R"(object { "o"
  material { "m" surface { diffuse { rgb { 255.7 128 0 } } } }
  material { "n" surface { diffuse { rgb { 300 -1 1e30 } } } }
  material { "bare" }
  mesh { materiallist { materialname { "m" } materialname { "n" } materialname { "bare" } } }
})"),
              model);
    ASSERT_EQ(model.materials.size(), 3u);
    // 255.7 loses its fraction; 300 is 256 + 44 and leaves 44; -1 has all its low bits set and
    // gives 255; 1e30 gives 0. The material without a surface is black, unlike the grey of one
    // that is not defined at all.
    const unsigned char m[4] = {255, 128, 0, 255}, n[4] = {44, 255, 0, 255}, bare[4] = {0, 0, 0, 255};
    EXPECT_EQ(0, memcmp(model.materials[0].colour, m, 4));
    EXPECT_EQ(0, memcmp(model.materials[1].colour, n, 4));
    EXPECT_EQ(0, memcmp(model.materials[2].colour, bare, 4));
}

TEST(AN8Converter, OrientationTurnsPointsButNotNormals) {
    BasicModel model;
    // The quaternion is written x y z w. Sine and cosine of the half angle are both 0.7071, so the
    // half angle is 45 degrees and the turn is 90 degrees about z.
    readModel(convertScene(R"(object { "o" mesh {
  materiallist { materialname { " -- default --" } }
  base { orientation { (0 0 0.70710678 0.70710678) } }
  points { (1 0 0) (0 1 0) (0 0 1) }
  normals { (1 0 0) }
  faces { 3 2 0 -1 ( (0 0) (1 0) (2 0) ) }
} })"),
              model);
    ASSERT_EQ(model.vertices.size(), 3u);
    // Corner 1 comes first: (0 1 0) turned a quarter about z is (-1 0 0).
    EXPECT_NEAR(model.vertices[0].x, -1.0f, 1e-6);
    EXPECT_NEAR(model.vertices[0].y, 0.0f, 1e-6);
    // Corner 0 comes second: (1 0 0) turned is (0 1 0). The tolerance allows for the rounded
    // quaternion.
    EXPECT_NEAR(model.vertices[1].x, 0.0f, 1e-6);
    EXPECT_NEAR(model.vertices[1].y, 1.0f, 1e-6);
    // The normal is still (1 0 0); turned with the points it would have become (0 1 0).
    EXPECT_EQ(model.vertices[0].nx, 1.0f);
}

// Broken scenes still give a model the loader accepts, with what exists, and
// the converter never reads outside the scene's lists.
TEST(AN8Converter, BrokenScenesGiveValidModels) {
    // One material and three points, so in the cases below only material 0 and points 0 to 2
    // exist.
    const std::string mats = "materiallist { materialname { \"a\" } }";
    const std::string pts = " points { (0 0 0) (1 0 0) (0 1 0) } ";
    // A face with a bad point or material is dropped whole: in "point index past the list" the
    // first face uses point 3 and goes, while the second stays with its 3 vertices. Bad texcoord
    // or normal indices do not cost the face. "face cut short" promises 4 corners and has 3, which
    // still make one triangle. Points that no face uses give no vertices.
    struct Case {
        const char* name;
        std::string scene;
        // The expected counts; `faces` is that of the first face list and is ignored when no list
        // is expected.
        size_t materials, vertices, faceLists, faces;
    } cases[] = {
        {"no object", "texture { \"t\" file { \"t.png\" } }", 0, 0, 0, 0},
        {"object without mesh", "object { \"o\" }", 0, 0, 0, 0},
        {"mesh without points", "object { \"o\" mesh { " + mats + " faces { 3 0 0 -1 ( (0) (1) (2) ) } } }",
         1, 0, 0, 0},
        {"mesh without faces", "object { \"o\" mesh { " + mats + pts + " } }", 1, 0, 0, 0},
        {"empty mesh", "object { \"o\" mesh { " + mats + " points { } faces { } } }", 1, 0, 0, 0},
        {"point index past the list",
         "object { \"o\" mesh { " + mats + pts +
             " faces { 3 0 0 -1 ( (0) (1) (3) ) 3 0 0 -1 ( (0) (1) (2) ) } } }",
         1, 3, 1, 1},
        {"negative point index",
         "object { \"o\" mesh { " + mats + pts + " faces { 3 0 0 -1 ( (-1) (1) (2) ) } } }", 1, 0, 0, 0},
        {"texcoord and normal indices past their lists",
         "object { \"o\" mesh { " + mats + pts +
             " normals { (0 0 1) } texcoords { (1 1) } faces { 3 6 0 -1 ( (0 5 0) (1 0 9) (2 -7 -7) ) } } }",
         1, 3, 1, 1},
        {"material past the list",
         "object { \"o\" mesh { " + mats + pts +
             " faces { 3 0 1 -1 ( (0) (1) (2) ) 3 0 0 -1 ( (2) (1) (0) ) } } }",
         1, 3, 1, 1},
        {"no material list", "object { \"o\" mesh { " + pts + " faces { 3 0 0 -1 ( (0) (1) (2) ) } } }", 0, 0,
         0, 0},
        {"face of two corners", "object { \"o\" mesh { " + mats + pts + " faces { 2 0 0 -1 ( (0) (1) ) } } }",
         1, 0, 0, 0},
        {"face cut short", "object { \"o\" mesh { " + mats + pts + " faces { 4 0 0 -1 ( (0) (1) (2)", 1, 3, 1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        std::string bytes = convertScene(c.scene, &rc);
        EXPECT_EQ(rc, AN8Converter::EXPORT_OK);
        BasicModel model;
        readModel(bytes, model);
        EXPECT_EQ(model.materials.size(), c.materials);
        EXPECT_EQ(model.vertices.size(), c.vertices);
        // The ASSERT guards the index below: when a list is expected, the first one exists.
        ASSERT_EQ(model.faceLists.size(), c.faceLists);
        if (c.faceLists) EXPECT_EQ(model.faceLists[0].faces.size(), c.faces);
    }
}

TEST(AN8Converter, IndicesPastTheirListsReadAsAbsent) {
    BasicModel model;
    // With flags 6 a corner reads point, normal, texcoord, so (0 5 0) asks for normal 5 and
    // texcoord 0. Each of the two lists holds a single entry, which makes 0 the only valid index.
    readModel(
        convertScene(
            "object { \"o\" mesh { materiallist { materialname { \"a\" } } points { (0 0 0) (1 0 0) (0 1 0) }"
            " normals { (0 0 1) } texcoords { (1 1) } faces { 3 6 0 -1 ( (0 5 0) (1 0 9) (2 -7 -7) ) } } }"),
        model);
    ASSERT_EQ(model.vertices.size(), 3u);
    // First vertex is corner 1: normal 0 exists, texcoord 9 does not.
    expectVertex(model.vertices[0], V{1, 0, 0, 0, 0, 0, 0, 1});
    // Corner 0: normal 5 does not exist, texcoord 0 does.
    expectVertex(model.vertices[1], V{0, 0, 0, 1, 1, 0, 0, 0});
    // Corner 2 has -7 for both; a negative index counts as absent just like one past the end, and
    // the fields stay zero.
    expectVertex(model.vertices[2], V{0, 1, 0, 0, 0, 0, 0, 0});
}

TEST_F(AN8ConverterFile, NothingIsWrittenWithoutASceneOrAWritableFile) {
    AN8Converter conv;
    // Nothing has been loaded yet. The export stops before it creates the file, and a failed load
    // leaves the converter in the same state.
    EXPECT_EQ(conv.exportQMDL(path("none.qmdl")), AN8Converter::EXPORT_NO_SCENE);
    EXPECT_FALSE(fileExists(path("none.qmdl")));
    EXPECT_EQ(conv.load(path("missing.an8")), 1);
    EXPECT_EQ(conv.exportQMDL(path("none.qmdl")), AN8Converter::EXPORT_NO_SCENE);

    // Now there is a scene, so the only obstacle is the path: the export does not create missing
    // folders.
    conv.loadFromText(kScene);
    EXPECT_EQ(conv.exportQMDL(path("no/such/folder/x.qmdl")), AN8Converter::EXPORT_CANNOT_CREATE);
}

TEST_F(AN8ConverterFile, AFailedExportLeavesTheOlderModelWhole) {
    ASSERT_TRUE(writeFile(path("thing.qmdl"), "older model"));
    AN8Converter conv;
    conv.loadFromText(kScene);
    int rc;
    {
        // The limit holds only inside this block, so the checks and the second export below run
        // without it. The model needs more than 16 bytes, which makes the write fail after the
        // export has begun.
        vwtest::FileSizeLimit limit(16);
        // Without a working limit the export would succeed and the test would prove nothing about
        // failure.
        ASSERT_TRUE(limit.active());
        rc = conv.exportQMDL(path("thing.qmdl"));
    }
    EXPECT_EQ(rc, AN8Converter::EXPORT_WRITE_FAILED);
    EXPECT_EQ(readFile(path("thing.qmdl")), "older model");
    DIR* d = opendir(tempDir().c_str());
    ASSERT_NE(d, nullptr);
    // readdir also returns "." and "..", which the test on the first character leaves out.
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"thing.qmdl"}) << "no temporary file is left behind";

    // The same converter exports again without a new load: the failure did not harm its scene, and
    // the older file is now fully replaced.
    ASSERT_EQ(conv.exportQMDL(path("thing.qmdl")), AN8Converter::EXPORT_OK);
    EXPECT_EQ(readFile(path("thing.qmdl")), convertScene(kScene));
}

}  // namespace
