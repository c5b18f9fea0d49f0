// Drawing a converted model on a real (software) OpenGL context: the vertex
// buffer, display list and client-array paths must give the same pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "an8_scene.h"
#include "an8converter.h"
#include "basicmodel.h"
#include "gl_test.h"
#include "memoryreadfile.h"
#include "rendereropengl.h"

using namespace Qor;

namespace {

// Both the test that hides the extension and TearDown, which erases it again, use this one string,
// so the two cannot drift apart.
const char* const kVBO = "GL_ARB_vertex_buffer_object";

// A red square around the origin and a green triangle to its right.
const char* const kScene = R"(object { "o"
  material { "red" surface { diffuse { rgb { 255 0 0 } } } }
  material { "green" surface { diffuse { rgb { 0 255 0 } } } }
  mesh {
    materiallist { materialname { "red" } materialname { "green" } }
    points { (-1 -1 0) (1 -1 0) (1 1 0) (-1 1 0) (1.2 -1 0) (1.9 -1 0) (1.9 1 0) }
    normals { (0 0 1) }
    faces {
      4 2 0 -1 ( (3 0) (2 0) (1 0) (0 0) )
      3 2 1 -1 ( (6 0) (5 0) (4 0) )
    }
  }
})";

// Converts the scene text to model file bytes in memory and reads them straight back. An ASSERT
// leaves only this function, so after a failure the calling test carries on with a model that did
// not load.
void loadScene(const std::string& scene, BasicModel& model) {
    int rc = -1;
    std::string bytes = rendertest::convertScene(scene, &rc);
    ASSERT_EQ(rc, AN8Converter::EXPORT_OK);
    MemoryReadFile in(bytes.data(), (int)bytes.size());
    ASSERT_EQ(model.read(in), BasicModel::LOAD_OK);
}

class ModelDraw : public vwtest::GLTest {
protected:
    void SetUp() override {
        vwtest::GLTest::SetUp();
        // A skip or fatal failure in the base SetUp does not end this function, so it has to be
        // checked before the first GL call.
        if (IsSkipped() || HasFatalFailure()) return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With the origin at pixel (160, 120), one unit is 80 pixels wide and 60 high.
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Without lighting the current colour reaches the pixels unchanged, which lets the tests
        // compare exact bytes.
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
    }
    void TearDown() override {
        // The hidden extensions, entry points and last drawn ID are static and outlive the
        // fixture; left as they are, they would leak into the next test.
        RendererOpenGL::hiddenExtensions.erase(kVBO);
        BasicModel::glGenBuffersARB = nullptr;
        BasicModel::glBindBufferARB = nullptr;
        BasicModel::glBufferDataARB = nullptr;
        BasicModel::glDeleteBuffersARB = nullptr;
        BasicModel::lastDrawnModelID = -1;
        vwtest::GLTest::TearDown();
    }
    // Takes the draw method as a member pointer so that every path gets the same clear, state
    // reset and error check. The reset also forgets the last drawn model, so a fast draw made
    // through here always binds its material.
    std::vector<uint8_t> drawn(void (BasicModel::*how)(), BasicModel& m) {
        glClear(GL_COLOR_BUFFER_BIT);
        (m.*how)();
        BasicModel::disableAllStates();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return readPixels();
    }
    static std::vector<uint8_t> rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
};

TEST_F(ModelDraw, VertexBuffersAndDisplayListsDrawTheSamePixels) {
    BasicModel model;
    loadScene(kScene, model);
    // One face list per material. This also stops the test if loadScene failed, since its own
    // ASSERT could not.
    ASSERT_EQ(model.faceLists.size(), 2u);

    // This call sets the buffer entry points as well as uploading the live models, so it must come
    // after the load and before any draw from the card.
    BasicModel::resendAllToCard();
    ASSERT_NE(BasicModel::glGenBuffersARB, nullptr) << "the software driver offers vertex buffers";
    EXPECT_NE(model.vbo, 0u);
    std::vector<uint8_t> fromBuffer = drawn(&BasicModel::drawFromCard, model);
    EXPECT_EQ(pixel(160, 120), rgb(255, 0, 0));  // the square's centre
    // Pixel 296 is x = (296 - 160) / 80 = 1.7 and row 90 is y = (90 - 120) / 60 = -0.5. At that
    // height the triangle runs from x = 1.375 to 1.9.
    EXPECT_EQ(pixel(296, 90), rgb(0, 255, 0));   // inside the triangle
    EXPECT_EQ(pixel(20, 20), rgb(0, 0, 0));      // outside the model
    std::vector<uint8_t> fastFromBuffer = drawn(&BasicModel::drawFromCardFast, model);
    std::vector<uint8_t> fromMemory = drawn(&BasicModel::draw, model);

    // A driver without the extension: every model goes to display lists.
    RendererOpenGL::hiddenExtensions.insert(kVBO);
    // Uploading again with the extension hidden must null the entry points and give the already
    // loaded model a display list.
    BasicModel::resendAllToCard();
    EXPECT_EQ(BasicModel::glGenBuffersARB, nullptr);
    EXPECT_NE(model.displayList, 0u);
    std::vector<uint8_t> fromList = drawn(&BasicModel::drawFromCard, model);
    std::vector<uint8_t> fastFromList = drawn(&BasicModel::drawFromCardFast, model);

    // Whole frames are compared, so a difference anywhere counts, not just at the three sampled
    // pixels.
    EXPECT_TRUE(fromBuffer == fromList);
    EXPECT_TRUE(fromBuffer == fastFromBuffer);
    EXPECT_TRUE(fromBuffer == fastFromList);
    EXPECT_TRUE(fromBuffer == fromMemory);

    // Without materials the model takes the caller's colour.
    glColor4ub(0, 0, 255, 255);
    // The clear inside drawn uses the clear colour, not the current one, so the blue set above is
    // still current when the model draws.
    drawn(&BasicModel::drawNoMaterial, model);
    EXPECT_EQ(pixel(160, 120), rgb(0, 0, 255));
    EXPECT_EQ(pixel(296, 90), rgb(0, 0, 255));
}

TEST_F(ModelDraw, FastDrawsOfOneMaterialBindItOnce) {
    BasicModel model;
    loadScene(R"(object { "o" material { "red" surface { diffuse { rgb { 255 0 0 } } } }
      mesh { materiallist { materialname { "red" } } points { (-1 -1 0) (1 -1 0) (1 1 0) }
             faces { 3 0 0 -1 ( (0) (1) (2) ) } } })",
              model);
    BasicModel::resendAllToCard();
    ASSERT_NE(BasicModel::glGenBuffersARB, nullptr);
    float c[4];
    // Called directly rather than through drawn, whose state reset would make each fast draw bind
    // the material again.
    model.drawFromCardFast();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0], 1.0f);
    glColor4f(0, 0, 1, 1);
    model.drawFromCardFast();  // same model again: its material is still set
    // Blue was set behind the model's back. Had the second draw bound the red material, c[2] would
    // be 0 here.
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[2], 1.0f);
    BasicModel::disableAllStates();
    EXPECT_EQ(BasicModel::lastDrawnModelID, -1);
    // With the last drawn ID back at -1 the same model counts as new, so red replaces the blue.
    model.drawFromCardFast();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(BasicModel::lastDrawnModelID, model.modelID);
    BasicModel::disableAllStates();
}

TEST_F(ModelDraw, MaterialAlphaIsTheModelsAlphaClamped) {
    BasicModel::Material m;
    m.colour[0] = 0;
    m.colour[1] = 0;
    m.colour[2] = 255;
    m.colour[3] = 128;
    struct Case {
        float alpha;
        int a;
    } cases[] = {{0.5f, 127}, {1.5f, 255}, {-0.2f, 0}, {1.0f, 255}};
    // 0.5 * 255 = 127.5 is cut to 127, not rounded to 128. The material is reused, so the last
    // case also shows that the alpha is replaced rather than multiplied: the case before left it
    // at 0, yet 1.0 gives 255.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alpha);
        m.bind(k.alpha);
        EXPECT_EQ(m.colour[3], k.a);
        float c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        EXPECT_EQ(c[2], 1.0f);
        EXPECT_NEAR(c[3], k.a / 255.0f, 1e-6);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
}

TEST_F(ModelDraw, AModelWithoutVerticesDrawsNothing) {
    BasicModel empty;
    BasicModel::resendAllToCard();
    EXPECT_EQ(empty.vbo, 0u);
    EXPECT_EQ(empty.displayList, 0u);
    std::vector<uint8_t> black = drawn(&BasicModel::draw, empty);
    EXPECT_TRUE(black == drawn(&BasicModel::drawFromCard, empty));
    EXPECT_TRUE(black == drawn(&BasicModel::drawFromCardFast, empty));
    // Three equal frames could still share the same wrong picture, so one pixel is checked to be
    // black.
    EXPECT_EQ(pixel(160, 120), rgb(0, 0, 0));
}

}  // namespace
