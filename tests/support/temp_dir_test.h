#pragma once
// A fresh temporary folder for each test. It is removed when the test passes
// and kept (its path printed) when the test fails, so the files can be inspected.
#include <gtest/gtest.h>
#include <string>

namespace vwtest {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Absolute path of this test's folder, without a trailing slash.
    const std::string& tempDir() const { return dir_; }
    // tempDir() + "/" + name
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Helpers for fixtures: write and read whole files.
    static bool writeFile(const std::string& path, const std::string& bytes);
    static std::string readFile(const std::string& path);

private:
    std::string dir_;
};

// A TempDirTest whose folder is also the current directory while the test runs,
// as the program works relative to its user data root; the old directory comes
// back at the end.
class InTempDirTest : public TempDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::string oldDir_;
};

// Removes a folder tree; used by the fixture and available to tests.
void removeTree(const std::string& path);

}  // namespace vwtest
