// The model file reader: layout, the checks that keep damaged files from
// reading or drawing outside the arrays, texture names, geometry queries and
// the list of live models.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basicmodel.h"
#include "device.h"
#include "memoryreadfile.h"
#include "renderer.h"

using namespace Qor;

namespace {

// Builds model files byte by byte.
struct Bytes {
    std::string s;
    // Appends the value's bytes as they lie in memory, so the byte order is the host's. Each
    // method returns the object itself to allow chaining; on a temporary, the string must be
    // copied out within the same expression.
    Bytes& i32(int32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& f32(float v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& raw(const std::string& b) {
        s += b;
        return *this;
    }
    // The length counts the bytes that follow, with no terminating zero.
    Bytes& str(const std::string& t) { return i32((int32_t)t.size()).raw(t); }
    Bytes& header() { return raw("QMDL").i32(1); }
    // Eight floats, 32 bytes: two zeros, the normal (0, 0, 1), then the position.
    Bytes& vertex(float x, float y, float z) {
        return f32(0).f32(0).f32(0).f32(0).f32(1).f32(x).f32(y).f32(z);
    }
};

int readBytes(BasicModel& m, const std::string& bytes) {
    MemoryReadFile in(bytes.data(), (int)bytes.size());
    return m.read(in);
}

// One material, three vertices, one face list with one triangle.
std::string validFile() {
    Bytes b;
    // The explicit length of 4 is needed because the colour starts with a zero byte, where a plain
    // literal would end.
    b.header().i32(1).raw(std::string("\x00\x00\xff\x80", 4)).str("C:\\art\\ship.png");
    b.i32(3).vertex(0, 0, 0).vertex(2, 4, 6).vertex(1, 1, 1);
    // One face list: material 0, one face, vertex indices 0, 1 and 2. The whole file comes to 159
    // bytes.
    b.i32(1).i32(0).i32(1).i32(0).i32(1).i32(2);
    return b.s;
}

TEST(ModelFile, ReadsTheLayout) {
    BasicModel m;
    ASSERT_EQ(readBytes(m, validFile()), BasicModel::LOAD_OK);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].colour[0], 0);
    EXPECT_EQ(m.materials[0].colour[1], 0);
    EXPECT_EQ(m.materials[0].colour[2], 255);
    // The fourth colour byte, 0x80, is the alpha.
    EXPECT_EQ(m.materials[0].colour[3], 128);
    EXPECT_EQ(m.materials[0].texname, "C:\\art\\ship.png");
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.vertices[1].y, 4.0f);
    EXPECT_EQ(m.vertices[1].nz, 1.0f);
    ASSERT_EQ(m.faceLists.size(), 1u);
    EXPECT_EQ(m.faceLists[0].material, 0);
    ASSERT_EQ(m.faceLists[0].faces.size(), 1u);
    EXPECT_EQ(m.faceLists[0].faces[0].v[2], 2u);
}

// All three counts must be present even when zero; the file is then 20 bytes long and loads
// without error.
TEST(ModelFile, ZeroCountsLoadAnEmptyModel) {
    BasicModel m;
    EXPECT_EQ(readBytes(m, Bytes().header().i32(0).i32(0).i32(0).s), BasicModel::LOAD_OK);
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_TRUE(m.materials.empty());
    EXPECT_TRUE(m.faceLists.empty());
}

// Every damaged file leaves the model empty: no count is trusted beyond the
// bytes that remain, no index beyond its list.
TEST(ModelFile, DamagedFilesGiveAnEmptyModel) {
    // Adds three valid vertices, so that the cases using it can only fail in what follows. The
    // chain yields an lvalue, so a temporary can be passed in; the result is a copy on which the
    // chain goes on.
    auto tri = [](Bytes& b) { return b.i32(3).vertex(0, 0, 0).vertex(1, 0, 0).vertex(0, 1, 0); };
    // The indices sit just past the end: material 1 of one, vertex 3 of three. The 600-byte name
    // is wholly present, so only the length limit can refuse it. 0x10000000 faces of 12 bytes make
    // 0xC0000000 bytes, more than a signed 32-bit int holds, so a size check must not multiply in
    // that type.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"huge material count", Bytes().header().i32(0x7fffffff).s},
        {"negative material count", Bytes().header().i32(-1).i32(0).i32(0).s},
        {"texture name longer than 511",
         Bytes().header().i32(1).i32(0).i32(600).raw(std::string(600, 'x')).i32(0).i32(0).s},
        {"negative texture name length", Bytes().header().i32(1).i32(0).i32(-5).i32(0).i32(0).s},
        {"vertex count beyond the file", Bytes().header().i32(0).i32(1000).vertex(0, 0, 0).i32(0).s},
        {"negative vertex count", Bytes().header().i32(0).i32(-3).i32(0).s},
        {"face-list count beyond the file", tri(Bytes().header().i32(1).i32(0).i32(0)).i32(100000).s},
        {"face count beyond the file",
         tri(Bytes().header().i32(1).i32(0).i32(0)).i32(1).i32(0).i32(0x10000000).s},
        {"negative face count", tri(Bytes().header().i32(1).i32(0).i32(0)).i32(1).i32(0).i32(-1).s},
        {"material index at the count",
         tri(Bytes().header().i32(1).i32(0).i32(0)).i32(1).i32(1).i32(1).i32(0).i32(1).i32(2).s},
        {"negative material index",
         tri(Bytes().header().i32(1).i32(0).i32(0)).i32(1).i32(-1).i32(1).i32(0).i32(1).i32(2).s},
        {"face list without materials",
         tri(Bytes().header().i32(0)).i32(1).i32(0).i32(1).i32(0).i32(1).i32(2).s},
        {"vertex index at the count",
         tri(Bytes().header().i32(1).i32(0).i32(0)).i32(1).i32(0).i32(1).i32(0).i32(1).i32(3).s},
        {"negative vertex index",
         tri(Bytes().header().i32(1).i32(0).i32(0)).i32(1).i32(0).i32(1).i32(-1).i32(1).i32(2).s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicModel m;
        // A model that held data before must not keep any of it.
        ASSERT_EQ(readBytes(m, validFile()), BasicModel::LOAD_OK);
        EXPECT_EQ(readBytes(m, c.bytes), BasicModel::LOAD_DAMAGED);
        EXPECT_TRUE(m.vertices.empty());
        EXPECT_TRUE(m.materials.empty());
        EXPECT_TRUE(m.faceLists.empty());
    }
}

TEST(ModelFile, AFileCutAnywhereIsDamaged) {
    const std::string file = validFile();
    // Cuts after 0 to 158 bytes, so each field is missing or split at least once, and each count
    // is at some point the last thing in the file.
    for (size_t n = 0; n < file.size(); ++n) {
        BasicModel m;
        EXPECT_EQ(readBytes(m, file.substr(0, n)), BasicModel::LOAD_DAMAGED) << "cut at " << n;
        EXPECT_TRUE(m.vertices.empty());
    }
    BasicModel m;
    // The reader stops after the last face list, so extra bytes are no damage.
    EXPECT_EQ(readBytes(m, file + "trailing bytes are not read"), BasicModel::LOAD_OK);
}

TEST(ModelGeometry, BoxCentreAndRadius) {
    BasicModel m;
    ASSERT_EQ(readBytes(m, validFile()), BasicModel::LOAD_OK);
    Vector3 min, max;
    m.calcBoundingBox(min, max);
    EXPECT_EQ(min, Vector3(0, 0, 0));
    EXPECT_EQ(max, Vector3(2, 4, 6));
    // The centre is the middle of the box, not the mean of the vertices, which would be (1, 1.67,
    // 2.33).
    EXPECT_EQ(m.calcCenter(), Vector3(1, 2, 3));

    float r = m.getRadius();
    // The radius is the largest distance from the origin, here to (2, 4, 6), about 7.48. Measured
    // from the box centre it would be half that.
    EXPECT_FLOAT_EQ(r, std::sqrt(4.0f + 16.0f + 36.0f));
    // A computed radius scales with the vertices instead of being recomputed.
    m.vertices.push_back(BasicModel::Vertex{0, 0, 0, 0, 0, 100, 0, 0});
    // The vertex just added lies at x = 100, so recomputing would give 200 instead of about 14.97.
    m.scaleVerts(2.0f);
    EXPECT_FLOAT_EQ(m.getRadius(), 2.0f * r);
    EXPECT_EQ(m.vertices[1].z, 12.0f);

    // Moving the vertices leaves the stored radius alone, although their distances from the origin
    // change.
    m.offsetVerts(Vector3(1, 1, 1));
    EXPECT_EQ(m.vertices[0].x, 1.0f);
    EXPECT_FLOAT_EQ(m.getRadius(), 2.0f * r);

    BasicModel empty;
    // With no vertices the box keeps its starting values, so min is greater than max. Callers have
    // to expect such an inverted box.
    empty.calcBoundingBox(min, max);
    EXPECT_EQ(min, Vector3(1000, 1000, 1000));
    EXPECT_EQ(max, Vector3(-1000, -1000, -1000));
    EXPECT_EQ(empty.getRadius(), 0.0f);
    BasicModel fresh;
    fresh.scaleVerts(3.0f);
    // A negative radius marks one not computed yet, and scaling must not turn it into a
    // valid-looking value.
    EXPECT_LT(fresh.radius, 0.0f);
}

TEST(ModelRegistry, EveryLiveModelIsListedOnce) {
    // Counts are compared with this starting size, so models alive elsewhere do not matter.
    size_t before = BasicModel::allModels.size();
    {
        BasicModel a;
        ASSERT_EQ(readBytes(a, validFile()), BasicModel::LOAD_OK);
        // Three copies plus the original make four, so copy construction has to register the new
        // object too.
        std::vector<BasicModel> table(3, a);
        EXPECT_EQ(BasicModel::allModels.size(), before + 4);
        EXPECT_EQ(table[2].vertices.size(), 3u);
        BasicModel b;
        // The model was listed when b was constructed; assigning to it copies the data but must
        // not list it a second time.
        b = a;
        EXPECT_EQ(BasicModel::allModels.size(), before + 5);
        EXPECT_EQ(b.faceLists.size(), 1u);
    }
    // Leaving the block destroys all five, and each must take itself off the list, or it would
    // hold dangling pointers.
    EXPECT_EQ(BasicModel::allModels.size(), before);
}

// Records which textures a model asks the renderer for.
class RecordingRenderer : public Renderer {
public:
    RecordingRenderer() : Renderer(640, 480) {}
    std::vector<std::string> requested;
    // Notes the name and returns an empty pointer, so no image file or GL context is needed.
    SmartPtr<Texture> getTexture(const std::string& name) override {
        requested.push_back(name);
        return SmartPtr<Texture>();
    }
    // The test looks only at the recorded names, so the remaining overrides do nothing or return
    // empty values.
    void swapBuffers() override {}
    void clearScreen(bool, bool, bool) override {}
    void drawPrimitives(PrimitiveType, void*, const int*, void*, int, int) override {}
    SmartPtr<Texture> createTexture(Image*, const std::string&) override { return SmartPtr<Texture>(); }
    Matrix4 getMatrix(MatrixType) override { return Matrix4(); }
    void setMatrix(MatrixType, const Matrix4&) override {}
    void multMatrix(MatrixType, const Matrix4&) override {}
    void pushMatrix(MatrixType) override {}
    void popMatrix(MatrixType) override {}
    void setViewPort(const Vector2<float>&, const Vector2<float>&) override {}
    void getViewPort(Vector2<float>&, Vector2<float>&) override {}
    void resizeVideo(int, int, bool) override {}
};

TEST(ModelTextures, OnlyTheFileNamePartIsLookedUp) {
    Device device;
    RecordingRenderer* renderer = new RecordingRenderer;
    device.renderer = renderer;
    // The global points at a local object, so it is set back to null before the test ends.
    g_device = &device;
    BasicModel m;
    // The third material keeps its empty texture name and must cause no request.
    m.materials.resize(3);
    m.materials[0].texname = "C:\\Games\\art\\ship.png";
    m.materials[1].texname = "/home/art/ship.png";
    m.loadTextures();
    g_device = nullptr;
    // Both separators are cut off, and the same file name used by two materials is requested
    // twice.
    EXPECT_EQ(renderer->requested,
              (std::vector<std::string>{"media/textures/ship.png", "media/textures/ship.png"}));
}

TEST(ModelLoad, AMissingFileLeavesNoVerticesAndANewID) {
    BasicModel m;
    ASSERT_EQ(readBytes(m, validFile()), BasicModel::LOAD_OK);
    // Read before the load, which takes this value as the model's new ID and moves the base on by
    // one even though opening fails.
    int base = BasicModel::modelIDBase;
    EXPECT_EQ(m.load("media/models/none.qmdl"), BasicModel::LOAD_CANNOT_OPEN);
    // The vertices are dropped before the file is opened, so a failed load does not leave the old
    // shape to be drawn.
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_EQ(m.materials.size(), 1u);  // kept, as the file never opened
    EXPECT_EQ(m.name, "media/models/none.qmdl");
    EXPECT_EQ(m.modelID, base);
    EXPECT_EQ(BasicModel::modelIDBase, base + 1);
}

}  // namespace
