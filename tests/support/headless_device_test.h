#pragma once
// A device without a window (no renderer, no input until a fixture gives it one)
// whose file system has this test's temporary folder mounted, as the program
// mounts its user data root; the folder is also the current directory. The
// device is the global one while the test runs. Header only, for test programs
// that link the engine: vw_testsupport itself does not.
#include <gtest/gtest.h>

#include "device.h"
#include "fileninja.h"
#include "temp_dir_test.h"

namespace vwtest {

class HeadlessDeviceTest : public InTempDirTest {
protected:
    Qor::Device* device = nullptr;  // owns its file system and input

    void SetUp() override {
        InTempDirTest::SetUp();
        if (HasFatalFailure()) return;
        device = new Qor::Device;
        device->fileNinja = new Qor::FileNinja;
        Qor::g_device = device;
        // The folder's name has a dot, so the kind is given.
        ASSERT_EQ(device->fileNinja->addSearchPath(tempDir() + "/", "_directory"), 0);
    }

    void TearDown() override {
        Qor::g_device = nullptr;
        delete device;
        device = nullptr;
        InTempDirTest::TearDown();
    }
};

}  // namespace vwtest
