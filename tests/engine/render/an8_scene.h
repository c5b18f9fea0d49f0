#pragma once
// A scene held in memory converted the way the model tools convert a file.
#include <cstdio>
#include <string>

#include "an8converter.h"

namespace rendertest {

// The model file's bytes; `rc` (when given) gets exportQMDL's result.
inline std::string convertScene(const std::string& scene, int* rc = nullptr) {
    Qor::AN8Converter conv;
    conv.loadFromText(scene);
    FILE* f = tmpfile();
    if (!f) {
        if (rc) *rc = Qor::AN8Converter::EXPORT_CANNOT_CREATE;
        return std::string();
    }
    int r = conv.exportQMDL(f);
    if (rc) *rc = r;
    std::string bytes;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

}  // namespace rendertest
