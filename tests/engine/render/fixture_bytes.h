#pragma once
// The bytes of a file in this folder's data/ (pictures made for these tests).
#include <fstream>
#include <sstream>
#include <string>

inline std::string fixture(const std::string& name) {
    std::ifstream f(std::string(VW_TEST_DATA_DIR) + "/data/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
