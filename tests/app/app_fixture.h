#pragma once
// Tests of the shell run in a fresh folder that is also the working directory,
// with the configuration and the key bindings put back afterwards.
#include <gtest/gtest.h>

#include <string>

#include "appconfig.h"
#include "temp_dir_test.h"
#include "utils.h"

namespace apptest {

class AppTest : public vwtest::TempDirTest {
protected:
    std::string oldDir;

    void SetUp() override {
        TempDirTest::SetUp();
        oldDir = getWorkingDirectory();
        ASSERT_TRUE(setWorkingDirectory(tempDir()));
        g_config = Qor::INIParse();
    }
    void TearDown() override {
        g_config = Qor::INIParse();
        for (const KeyBinding& b : keyBindings) *b.global = b.defaultKey;
        setWorkingDirectory(oldDir);
        TempDirTest::TearDown();
    }
};

}  // namespace apptest
