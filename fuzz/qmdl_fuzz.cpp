// LIBS: vw_render vw_core
// Model files reach the reader from the data package or from a converted scene:
// any bytes must either load a model whose every index lies inside its lists or
// leave an empty model, without huge allocations.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "basicmodel.h"
#include "memoryreadfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader prints its counts; keep the fuzzer's output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Qor::MemoryReadFile in(data, (int)size);
    Qor::BasicModel model;
    int rc = model.read(in);
    if (rc != Qor::BasicModel::LOAD_OK) {
        if (!model.vertices.empty() || !model.materials.empty() || !model.faceLists.empty()) abort();
        return 0;
    }
    for (const Qor::BasicModel::FaceList& fl : model.faceLists) {
        if (fl.material < 0 || (size_t)fl.material >= model.materials.size()) abort();
        for (const Qor::BasicModel::Face& f : fl.faces)
            for (uint32_t i : f.v)
                if (i >= model.vertices.size()) abort();
    }
    Qor::Vector3 lo, hi;
    model.calcBoundingBox(lo, hi);
    model.getRadius();
    return 0;
}
