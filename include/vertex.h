#pragma once
// Vertex layouts handed to Qor::Renderer::drawPrimitives. Each type describes
// itself with getProps(): {stride in bytes, byte offset of the position (3 floats),
// of the texture coordinates (2 floats), of the normal (3 floats)}, -1 = absent.
#include "vector2.h"
#include "vector3.h"

namespace Qor {

struct VertexBasic {
    Vector3 position;
    static const int* getProps();
};

struct VertexUVs {
    Vector3 position;
    Vector2<float> uv;
    static const int* getProps();
};

struct VertexNormalUVs {
    Vector3 position;
    Vector2<float> uv;
    Vector3 normal;
    static const int* getProps();
};

}  // namespace Qor
