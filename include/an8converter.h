#pragma once
// Turns the first object of an Anim8or scene into a ".qmdl" model file: its
// materials, its mesh placed by the mesh's base transform, polygons cut into
// triangles, exactly equal vertices shared, one face list per material.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "an8loader.h"
#include "matrix4.h"
#include "surfaceproperty.h"

namespace Qor {

// One triangle while converting: corner indices into the mesh's lists and the
// face's material. After vertex building pointIdx holds output vertex indices.
struct AN8Triangle {
    int32_t pointIdx[3];
    int32_t uvIdx[3];
    int32_t normalIdx[3];
    int32_t material;
};

// The model file's vertex record.
struct QMDLVertex {
    float u, v, nx, ny, nz, x, y, z;
};

// Orders triangles by material, smaller first.
bool facecmp(const AN8Triangle& a, const AN8Triangle& b);

class AN8Converter : public AN8Loader {
public:
    // Texture name -> image file, from the scene's top-level "texture" chunks.
    std::map<std::string, std::string> textures;

    // Result codes of exportQMDL.
    enum { EXPORT_OK = 0, EXPORT_NO_SCENE = 1, EXPORT_CANNOT_CREATE = 2, EXPORT_WRITE_FAILED = 3 };

    // Writes the model file atomically: on any failure an older file stays as it
    // was. Nothing at all when no scene has been read.
    int exportQMDL(const std::string& path);
    // The same into an open stream (left open).
    int exportQMDL(FILE* out);

    void findTextures();
    void exportObject(Chunk* object, FILE* out);
    void exportMaterials(Chunk* object, FILE* out);
    void exportNamedMaterial(Chunk* scope, const std::string& name, FILE* out);
    void exportMaterialChunk(Chunk* material, FILE* out);
    void fillSurfaceProperty(SurfaceProperty& sp, const std::string& component, Chunk* material);
    Matrix4 readBaseChunk(Chunk* base);
    // Index of an exactly equal vertex already built, else of the appended one.
    static int addVertex(std::vector<QMDLVertex>& vertices, const QMDLVertex& v);

private:
    void writeInt(int32_t value, FILE* out);
    void writeDefaultMaterial(FILE* out);
    // Number of materials written for the object being exported.
    int materialCount_ = 0;
    bool writeFailed_ = false;
};

}  // namespace Qor
