#pragma once
// Tests of the shell run in a fresh folder that is also the working directory,
// with the configuration and the key bindings put back afterwards. AppTestOn
// adds that to any fixture built on vwtest::InTempDirTest.
#include <gtest/gtest.h>

#include "appconfig.h"
#include "temp_dir_test.h"
#include "utils.h"

namespace apptest {

template <class Base>
class AppTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        g_config = Qor::INIParse();
    }
    void TearDown() override {
        g_config = Qor::INIParse();
        for (const KeyBinding& b : keyBindings) *b.global = b.defaultKey;
        Base::TearDown();
    }
};

class AppTest : public AppTestOn<vwtest::InTempDirTest> {};

}  // namespace apptest
