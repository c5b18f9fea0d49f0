// Level loads through the device's file system, and the identity-only read
// the score-cache scan uses.
#include "device.h"
#include "fileninja.h"
#include "level_test_util.h"
#include "temp_dir_test.h"

namespace {

// A device with nothing but a file system over the test's folder.
class DeviceLevelTest : public vwtest::TempDirTest {
protected:
    Qor::Device device;
    void SetUp() override {
        vwtest::TempDirTest::SetUp();
        device.fileNinja = new Qor::FileNinja();
        device.fileNinja->addSearchPath(tempDir() + "/");
        Qor::g_device = &device;
    }
    void TearDown() override {
        Qor::g_device = nullptr;
        vwtest::TempDirTest::TearDown();
    }
};

}  // namespace

TEST_F(DeviceLevelTest, LoadByPathSetsNamePathAndResult) {
    QuibLevel level = leveltest::loadText(leveltest::square(0, 0, 1) + "object Exit 0 3\n");
    ASSERT_EQ(level.save(path("one.quib")), 0);

    QuibLevel back;
    EXPECT_EQ(back.load("one.quib"), 0);
    EXPECT_EQ(back.loadResult, 0);
    EXPECT_EQ(back.path, "one.quib");
    EXPECT_EQ(back.name, "one");
    EXPECT_EQ(back.hash, level.hash);
    EXPECT_EQ(back.polygons.size(), 1u);

    EXPECT_EQ(back.load("lev/missing.quib"), 2);
    EXPECT_EQ(back.loadResult, 2);
    EXPECT_EQ(back.name, "missing");
    EXPECT_TRUE(back.polygons.empty());
    EXPECT_EQ(back.hash, level.hash);  // a failed load keeps the identity
}

TEST_F(DeviceLevelTest, LoadHashReadsOnlyTheTrailer) {
    QuibLevel level = leveltest::loadText(leveltest::square(2, 2, 1));
    ASSERT_EQ(level.save(path("a.quib")), 0);

    QuibLevel scan;
    EXPECT_EQ(scan.loadHash("a.quib"), 0);
    EXPECT_EQ(scan.hash, level.hash);
    EXPECT_TRUE(scan.polygons.empty());  // nothing else is read

    MD5Hash before = scan.hash;
    EXPECT_EQ(scan.loadHash("nope.quib"), 1);
    EXPECT_EQ(scan.hash, before);
    ASSERT_TRUE(writeFile(path("tiny.quib"), "QUIB\xfc\xff\xff\xff"));
    EXPECT_EQ(scan.loadHash("tiny.quib"), 1);  // shorter than an identity
    EXPECT_EQ(scan.hash, before);
}

TEST(LevelWithoutDevice, PathLoadsFailCleanly) {
    ASSERT_EQ(Qor::g_device, nullptr);
    QuibLevel level;
    EXPECT_EQ(level.load("lev/x.quib"), 2);
    EXPECT_EQ(level.loadHash("lev/x.quib"), 1);
}
