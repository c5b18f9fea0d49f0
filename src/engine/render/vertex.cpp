#include "vertex.h"

#include <cstddef>

namespace Qor {

// The descriptors must match the structures' real layout.
static_assert(sizeof(VertexBasic) == 12, "VertexBasic is three floats");
static_assert(sizeof(VertexUVs) == 20 && offsetof(VertexUVs, uv) == 12, "VertexUVs layout");
static_assert(sizeof(VertexNormalUVs) == 32 && offsetof(VertexNormalUVs, uv) == 12 &&
                  offsetof(VertexNormalUVs, normal) == 20,
              "VertexNormalUVs layout");

const int* VertexBasic::getProps() {
    static const int props[4] = {12, 0, -1, -1};
    return props;
}

const int* VertexUVs::getProps() {
    static const int props[4] = {20, 0, 12, -1};
    return props;
}

const int* VertexNormalUVs::getProps() {
    static const int props[4] = {32, 0, 12, 20};
    return props;
}

}  // namespace Qor
