// LIBS: vw_render vw_core
// Anim8or scenes are text files on disk: any bytes must parse to an end, and
// the converter must turn whatever was read into a model file that the model
// reader accepts whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "an8converter.h"
#include "basicmodel.h"
#include "memoryreadfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader and converter print progress; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    Qor::AN8Converter conv;
    conv.loadFromText(std::string(reinterpret_cast<const char*>(data), size));

    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    if (!out) return 0;
    int rc = conv.exportQMDL(out);
    fclose(out);
    if (rc != Qor::AN8Converter::EXPORT_OK) abort();

    Qor::MemoryReadFile in(buf, (int)len);
    Qor::BasicModel model;
    if (model.read(in) != Qor::BasicModel::LOAD_OK) abort();
    if (in.tell() != (int)len) abort();
    free(buf);
    return 0;
}
