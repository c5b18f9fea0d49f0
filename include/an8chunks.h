#pragma once
// The chunk classes of an Anim8or scene, one per kind of header, and the small
// records they hold. Which class a chunk gets is fixed by its name
// (Chunk::newChunkByName), so users may rely on the class of a named child.
#include <string>
#include <vector>

#include "an8chunk.h"
#include "quaternion.h"
#include "vector3.h"

namespace Qor {

// One face corner: indices into the mesh's "points", "texcoords" and
// "normals"; -1 when the face carries no such index.
struct PointData {
    int point = 0;
    int texcoord = -1;
    int normal = -1;
};

struct AN8Face {
    // Bits of `flags` telling which indices each corner carries.
    static constexpr int FLAG_NORMALS = 2;
    static constexpr int FLAG_TEXCOORDS = 4;

    int numPoints = 0;
    int flags = 0;
    int material = 0;      // index into the mesh's material list
    int normalIndex = -1;  // read and not used
    std::vector<PointData> corners;
};

struct AN8UV {
    float u = 0.0f;
    float v = 0.0f;
};

struct AN8Weight {
    int bone = 0;
    float weight = 0.0f;
};

typedef std::vector<AN8Weight> AN8WeightList;

// Numbers until the chunk's "}" ("rgb", "framerate", ...).
class NumberChunk : public Chunk {
public:
    std::vector<float> values;
    void parseHeader(AN8Scanner& in) override;
};

// One quoted string ("object", "material", "file", ...).
class StringChunk : public Chunk {
public:
    std::string value;
    void parseHeader(AN8Scanner& in) override;
};

// Tuples "(x y z)" ("points", "normals", "origin").
class VectorChunk : public Chunk {
public:
    std::vector<Vector3> vectors;
    void parseHeader(AN8Scanner& in) override;
};

// Tuples "(u v)" ("texcoords", "edges").
class UVChunk : public Chunk {
public:
    std::vector<AN8UV> uvs;
    void parseHeader(AN8Scanner& in) override;
};

// Tuples "(x y z w)" ("orientation").
class QuatChunk : public Chunk {
public:
    std::vector<Quaternion> quats;
    void parseHeader(AN8Scanner& in) override;
};

// Face records: point count, flags, material, normal index, corner list.
class FaceChunk : public Chunk {
public:
    std::vector<AN8Face> faces;
    void parseHeader(AN8Scanner& in) override;
};

// A name, then weight lists "(count (bone weight) ...)".
class WeightChunk : public Chunk {
public:
    std::string name;
    std::vector<AN8WeightList> weightLists;
    void parseHeader(AN8Scanner& in) override;
    // Reads one list at its '('. False when its count is refused.
    bool parseWeightlist(AN8Scanner& in, AN8WeightList& out);
};

// "frame v1 v2 v3" and a quoted string that is dropped.
class FloatkeyChunk : public Chunk {
public:
    int frame = 0;
    float keyValues[3] = {0.0f, 0.0f, 0.0f};
    void parseHeader(AN8Scanner& in) override;
};

// Two quoted strings.
class JointangleChunk : public Chunk {
public:
    std::string first;
    std::string second;
    void parseHeader(AN8Scanner& in) override;
};

}  // namespace Qor
