#pragma once
// Opens the built data package once for every test of a suite.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "readfile.h"
#include "smartptr.h"
#include "zippackage.h"

namespace datatest {

class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new Qor::ZipPackage();
        opened_ = package_->setPackage(VW_DATA_DAT) == 0;
    }
    static void TearDownTestSuite() {
        delete package_;
        package_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(opened_) << "cannot open " << VW_DATA_DAT; }

    // The whole entry as bytes; empty when it is missing.
    static std::string bytes(const std::string& name) {
        Qor::SmartPtr<Qor::ReadFile> f = package_->open(name);
        if (!f) return std::string();
        std::string s(f->getSize(), '\0');
        if (!s.empty()) f->read(&s[0], (int)s.size());
        return s;
    }

    static inline Qor::ZipPackage* package_ = nullptr;
    static inline bool opened_ = false;
};

}  // namespace datatest
