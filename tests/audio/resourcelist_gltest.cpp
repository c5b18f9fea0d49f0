// The global resource list loaded the way the game loads it: the real device
// (window, OpenGL, audio on the dummy driver), a small data package built here
// as a zip, and the user data root mounted after it.
#include <GL/gl.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "device.h"
#include "fileninja.h"
#include "gl_device_test.h"
#include "globalconfig.h"
#include "levelmodels.h"
#include "logger.h"
#include "quiblevel.h"
#include "resourcelist.h"
#include "soundregistry.h"
#include "utils.h"

namespace {

// A model file: one untextured material, one triangle with its corners at x = 100.
std::string triangleModel() {
    std::string s = "QMDL";
    auto i32 = [&s](int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [&s](float v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    i32(1);           // version
    i32(1);           // materials
    i32(0x80FF0000);  // colour bytes 00 00 FF 80
    i32(0);           // no texture name
    i32(3);           // vertices: u, v, nx, ny, nz, x, y, z
    for (int k = 0; k < 3; ++k) {
        const float xyz[3] = {100.0f, float(k), 0.0f};
        for (int j = 0; j < 5; ++j) f32(0.0f);
        for (float c : xyz) f32(c);
    }
    i32(1);  // face lists
    i32(0);  // material
    i32(1);  // faces
    i32(0);
    i32(1);
    i32(2);
    return s;
}

const char* const FONT =
    "info face=\"Test\" size=16\n"
    "common lineHeight=20 base=16 scaleW=4 scaleH=4 pages=1 packed=0\n"
    "page id=0 file=\"basic_00.png\"\n"
    "char id=65 x=0 y=0 width=2 height=2 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n";

bool writeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
    zipFile z = zipOpen(path.c_str(), 0);
    if (!z) return false;
    for (const auto& e : entries) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        if (zipOpenNewFileInZip(z, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK)
            return false;
        zipWriteInFileInZip(z, e.second.data(), static_cast<unsigned>(e.second.size()));
        zipCloseFileInZip(z);
    }
    return zipClose(z, nullptr) == ZIP_OK;
}

class ResourceListTest : public vwtest::GLDeviceTest {
protected:
    void SetUp() override {
        modelsBefore = Qor::BasicModel::allModels.size();
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createGlobalResources();
        // Right after the audio device opened.
        MultiSound::initChannels();
        ASSERT_EQ(8u, channelData.size());

        const std::string program = tempDir() + "/program";
        mkdir(program.c_str(), 0755);
        const std::string wav = audiotest::wavBytes(200);
        std::map<std::string, std::string> entries = {
            {"media/models/killer.qmdl", triangleModel()},
            {"media/models/ufo.qmdl", triangleModel()},
            {"media/models/Broken Ship/part3.qmdl", triangleModel()},
            {"media/fonts/basic.fnt", FONT},
            {"media/fonts/basic_00.png", readFile(std::string(VW_TEST_DATA_DIR) + "/data/page.png")},
            {"media/sounds/menu_move1.wav", wav},
            {"media/sounds/normal/coin1.wav", wav},
            {"media/sounds/normal/coin2.wav", wav},
        };
        ASSERT_TRUE(writeZip(program + "/data.dat", entries));

        ResourceList* r = globalResources();
        r->programDataRoot = program;
        r->userDataRoot = tempDir();
        r->namedReplaysRoot = "lev/Named Replays";
        r->unnamedReplaysRoot = "unnamedreplays";
        ASSERT_TRUE(createDirectories("lev/Named Replays"));
        ASSERT_TRUE(createDirectories("lev/Noob"));
        ASSERT_EQ(0, device->fileNinja->addSearchPath(program + "/data.dat", "zip"));
        ASSERT_EQ(0, device->fileNinja->addSearchPath(tempDir() + "/", "_directory"));
    }

    void TearDown() override {
        freeGlobalResources();
        // The list's log file goes with this test's folder.
        if (!Qor::Logger::listeners.empty() && listenersBefore < Qor::Logger::listeners.size())
            Qor::Logger::listeners.resize(listenersBefore);
        g_useDatafile = true;
        GLDeviceTest::TearDown();
    }

    size_t modelsBefore = 0;
    size_t listenersBefore = Qor::Logger::listeners.size();
};

}  // namespace

TEST_F(ResourceListTest, GlobalListExistsOnlyBetweenCreateAndFree) {
    freeGlobalResources();
    EXPECT_EQ(nullptr, globalResources());
    freeGlobalResources();  // before any create: nothing happens
    loadGlobalResources();  // nor here
    createGlobalResources();
    ASSERT_NE(nullptr, globalResources());
    EXPECT_EQ(nullptr, globalResources()->mainGame);
    EXPECT_TRUE(globalResources()->objectSounds.empty());
    EXPECT_FALSE(globalResources()->basicFont);
}

TEST_F(ResourceListTest, LoadsWhatThePackageHoldsAndLeavesTheRestEmpty) {
    // A level on disk for the level scan, and a line logged before the load.
    QuibLevel level;
    ASSERT_EQ(0, level.save("lev/Noob/first.quib"));
    Qor::Logger::print(0, "before the load");

    loadGlobalResources();
    ResourceList& r = *globalResources();

    // 42 models: 16 single ones, 10 props, 16 debris parts.
    EXPECT_EQ(modelsBefore + 42, Qor::BasicModel::allModels.size());
    ASSERT_EQ(10u, r.props.size());
    ASSERT_EQ(16u, r.brokenShipParts.size());
    ASSERT_EQ(3u, r.killerModel.vertices.size());
    EXPECT_FLOAT_EQ(1.0f, r.killerModel.vertices[0].x);  // scaled by 0.01
    ASSERT_EQ(3u, r.props[r.ufoProp].vertices.size());
    EXPECT_FLOAT_EQ(6.0f, r.props[r.ufoProp].vertices[0].x);  // props by 0.06
    EXPECT_EQ(3u, r.brokenShipParts[2].vertices.size());
    EXPECT_TRUE(r.brokenShipParts[0].vertices.empty());
    EXPECT_TRUE(r.coinModel.vertices.empty());  // missing: empty, drawn as nothing
    r.coinModel.drawFromCard();
    EXPECT_EQ(6, r.firstSpecialProp);
    EXPECT_EQ(7, r.ufoProp);
    EXPECT_EQ(6, r.cowProp);
    EXPECT_EQ(8, r.zestyCowProp);
    EXPECT_EQ(9, r.psychoCowProp);
    ASSERT_NE(nullptr, levelModels());
    EXPECT_EQ(&r.killerModel, levelModels()->killer);
    EXPECT_EQ(&r.props, levelModels()->props);

    // Fonts: present ones carry their scale, missing ones are empty but usable.
    ASSERT_TRUE(r.basicFont && r.smallBasicFont && r.aircutFont && r.allcapsFont && r.allcapsSmallFont);
    EXPECT_FLOAT_EQ(20 * 0.45f, r.basicFont->charset.lineHeight);
    EXPECT_FLOAT_EQ(20 * 0.3375f, r.smallBasicFont->charset.lineHeight);
    EXPECT_FLOAT_EQ(10 * 0.45f, r.basicFont->advance("A"));
    EXPECT_EQ(0.0f, r.aircutFont->advance("A"));

    // Sounds: registered whether or not their files exist.
    EXPECT_EQ(15u, r.objectSounds.size());
    EXPECT_EQ(4u, r.menuSounds.size());
    EXPECT_EQ(1u, r.menuSounds.at(0).variants.size());
    EXPECT_EQ(2u, r.objectSounds.at(2).variants.size());
    EXPECT_TRUE(r.objectSounds.at(SOUND_PROPULSION).variants.empty());
    playObjectSound(2, 1.0f);
    EXPECT_EQ(1, Mix_Playing(-1));
    playObjectSound(SOUND_PROPULSION, 1.0f);  // no variants: plays nothing
    EXPECT_EQ(1, Mix_Playing(-1));

    // The second log file gets the lines logged from now on.
    Qor::Logger::print(1, "after the load");
    EXPECT_EQ("1: after the load\r\n", readFile(path("timing.txt")));

    // The level scan saw the level under "lev".
    auto it = r.levelHashTable.levels.find(level.hash);
    ASSERT_NE(r.levelHashTable.levels.end(), it);
    EXPECT_TRUE(it->second.seen);
    EXPECT_EQ("lev/Noob/first.quib", it->second.fileName);
    EXPECT_EQ(&r.profileManager, r.levelHashTable.settings.profiles);

    freeGlobalResources();
    EXPECT_EQ(modelsBefore, Qor::BasicModel::allModels.size());
    EXPECT_EQ(nullptr, levelModels());
}

TEST_F(ResourceListTest, MatricesFollowTheViewportAndTheVirtualScreen) {
    ResourceList& r = *globalResources();
    glViewport(0, 0, 320, 240);
    r.calcMatrices();
    const float f = 1.0f / std::tan(22.5f * 3.14159265f / 180.0f);
    EXPECT_NEAR(f / (320.0f / 240.0f), r.projection.m[0], 1e-4);
    EXPECT_NEAR(f, r.projection.m[5], 1e-4);
    // The perspective stays in the graphics state for the 3-D pass.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_MODELVIEW, mode);

    // The overlay spans the virtual screen whatever the window's size.
    Qor::Vector3 corner = r.ortho * Qor::Vector3(device->fakeWidth, device->fakeHeight, 0);
    EXPECT_NEAR(1.0f, corner.x, 1e-5);
    EXPECT_NEAR(1.0f, corner.y, 1e-5);
    Qor::Vector3 origin = r.ortho * Qor::Vector3(0, 0, 0);
    EXPECT_NEAR(-1.0f, origin.x, 1e-5);

    // projection x orthoToPerspective gives back the overlay projection.
    Qor::Matrix4 back = r.projection * r.orthoToPerspective;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.ortho.m[i], back.m[i], 1e-4) << i;

    glViewport(0, 0, 1280, 1024);
    r.calcMatrices();
    EXPECT_NEAR(f / 1.25f, r.projection.m[0], 1e-4);
}

TEST_F(ResourceListTest, WithoutTheDataPackageModelsAreConvertedFromTheirScenes) {
    ASSERT_TRUE(createDirectories("media/models"));
    ASSERT_TRUE(writeFile(path("media/models/muffin.an8"), R"(object { "o"
  mesh {
    materiallist { materialname { "a" } }
    points { (0 0 0) (100 0 0) (0 100 0) }
    faces { 3 0 0 -1 ( (0) (1) (2) ) }
  }
})"));
    Qor::BasicModel withPackage, withoutPackage;
    loadModel(withPackage, "muffin", 0.01f);
    EXPECT_FALSE(fileExists(path("media/models/muffin.qmdl")));  // scenes untouched
    EXPECT_TRUE(withPackage.vertices.empty());

    g_useDatafile = false;
    loadModel(withoutPackage, "muffin", 0.01f);
    EXPECT_TRUE(fileExists(path("media/models/muffin.qmdl")));
    ASSERT_EQ(3u, withoutPackage.vertices.size());
    float maxX = 0;
    for (const auto& v : withoutPackage.vertices) maxX = std::max(maxX, v.x);
    EXPECT_FLOAT_EQ(1.0f, maxX);
}
