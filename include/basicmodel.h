#pragma once
// A static textured triangle model read from a ".qmdl" file: materials, vertices
// and per-material lists of triangles. It is uploaded once to the graphics card
// (a vertex buffer when the driver has them, else a display list) and drawn from
// there or from client memory. Every live model is listed in allModels so that
// all of them can be uploaded again after the graphics context was lost.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "readfile.h"
#include "smartptr.h"
#include "texture.h"
#include "vector3.h"

namespace Qor {

class BasicModel {
public:
    // The file's vertex record, uploaded as it is (32 bytes).
    struct Vertex {
        float u, v, nx, ny, nz, x, y, z;
    };

    struct Material {
        // R, G, B, A; A is replaced by the model's alpha at every draw.
        unsigned char colour[4] = {0, 0, 0, 0};
        std::string texname;
        SmartPtr<Texture> texture;  // null for an empty texname

        // Sets the colour with A = alpha * 255 (clamped), binds the texture or
        // switches texturing off.
        void bind(float alpha);
    };

    struct Face {
        uint32_t v[3];
    };

    struct FaceList {
        int32_t material = 0;
        std::vector<Face> faces;  // contiguous: one array of 3 * N indices
    };

    // Result codes of load and read.
    enum { LOAD_OK = 0, LOAD_CANNOT_OPEN = 1, LOAD_DAMAGED = 2 };

    BasicModel();
    BasicModel(const BasicModel& o);
    // Copies the contents; the model keeps its own place in allModels.
    BasicModel& operator=(const BasicModel& o);
    // Leaves allModels; the card's buffer or list is not deleted.
    ~BasicModel();

    // Reads the model file at `path` through the device's file system and
    // fetches its textures. A file that cannot be opened leaves the model
    // without vertices; a damaged one leaves it empty. Both print a line.
    int load(const std::string& path);
    // Reads the model data from a stream, checking every count against the
    // bytes left and every index against its list. A damaged stream leaves the
    // model empty and prints a line. No textures, no graphics calls.
    int read(ReadFile& file);
    void loadTextures();
    void sendToCard();
    static void resendAllToCard();

    void draw();
    void drawNoMaterial();
    void drawFromCard();
    void drawFromCardFast();
    static void disableAllStates();

    void offsetVerts(const Vector3& offset);
    void scaleVerts(float factor);
    void calcBoundingBox(Vector3& min, Vector3& max) const;
    Vector3 calcCenter() const;
    float getRadius();
    void print() const;

    std::string name;
    std::vector<Vertex> vertices;
    std::vector<Material> materials;
    std::vector<FaceList> faceLists;
    uint32_t displayList = 0;
    float alpha = 1.0f;
    float radius = -1.0f;  // negative: not computed
    uint32_t vbo = 0;
    int32_t modelID = 0;

    static std::list<BasicModel*> allModels;
    static int32_t lastDrawnModelID;
    static int32_t modelIDBase;
    // Fetched through SDL_GL_GetProcAddress. A non-null glGenBuffersARB means
    // vertex buffers are in use.
    static PFNGLGENBUFFERSARBPROC glGenBuffersARB;
    static PFNGLBINDBUFFERARBPROC glBindBufferARB;
    static PFNGLBUFFERDATAARBPROC glBufferDataARB;
    static PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
    static bool firstLoad;

    // Asks the driver for "GL_ARB_vertex_buffer_object" and fetches the four
    // entry points; all of them stay null unless every one was found.
    static bool fetchBufferEntryPoints();

private:
    void drawFaceLists(bool withMaterials);
    void setArrayPointers(const char* base);
    void clear();
};

}  // namespace Qor
