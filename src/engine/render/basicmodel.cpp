/*
 * Loads a binary model into materials, vertices and face lists, and measures or transforms the
 * vertices. load opens the file through the global device, read parses it and checks counts and
 * indices against the data, and loadTextures then looks up the textures by name. Constructors and
 * the destructor keep the shared allModels list in step with the living models, so that all of
 * them can be sent to the card again. The radius is computed on demand and cached.
 */
#include "basicmodel.h"

#include <cmath>
#include <cstdio>

#include "device.h"
#include "fileninja.h"
#include "renderer.h"
#include "utils.h"

namespace Qor {

std::list<BasicModel*> BasicModel::allModels;
// IDs handed out by load start at 0, so -1 matches no loaded model and forces the next fast draw
// to do its full setup.
int32_t BasicModel::lastDrawnModelID = -1;
int32_t BasicModel::modelIDBase = 0;
// Stays true until the entry points have been fetched, so each load tries again after a failure.
bool BasicModel::firstLoad = true;

BasicModel::BasicModel() { allModels.push_back(this); }

// The copy carries the same buffer, display list and modelID, so until either is sent again both
// draw from the same card data and the fast path takes them for one model. It still needs its own
// entry in allModels.
BasicModel::BasicModel(const BasicModel& o)
    : name(o.name),
      vertices(o.vertices),
      materials(o.materials),
      faceLists(o.faceLists),
      displayList(o.displayList),
      alpha(o.alpha),
      radius(o.radius),
      vbo(o.vbo),
      modelID(o.modelID) {
    allModels.push_back(this);
}

// allModels needs no change here, since both objects were registered when they were constructed.
BasicModel& BasicModel::operator=(const BasicModel& o) {
    if (this == &o) return *this;
    name = o.name;
    vertices = o.vertices;
    materials = o.materials;
    faceLists = o.faceLists;
    displayList = o.displayList;
    alpha = o.alpha;
    radius = o.radius;
    vbo = o.vbo;
    modelID = o.modelID;
    return *this;
}

BasicModel::~BasicModel() { allModels.remove(this); }

void BasicModel::clear() {
    vertices.clear();
    materials.clear();
    faceLists.clear();
}

int BasicModel::load(const std::string& path) {
    name = path;
    // The draw calls return at once without vertices, so a file that cannot be opened leaves
    // nothing drawable, although materials and face lists stay.
    vertices.clear();
    if (firstLoad && fetchBufferEntryPoints()) firstLoad = false;
    // A fresh number on each load makes drawFromCardFast see a reloaded model as a different one
    // and set its arrays up again.
    modelID = modelIDBase++;
    Device* device = globalDevice();
    SmartPtr<ReadFile> file;
    if (device && device->fileNinja) file = device->fileNinja->open(path);
    if (!file) {
        printf("couldn't open basic model: %s\n", path.c_str());
        fflush(stdout);
        return LOAD_CANNOT_OPEN;
    }
    int rc = read(*file);
    // Harmless after damage: read has emptied the materials, so there is nothing to look up.
    loadTextures();
    radius = -1.0f;
    return rc;
}

static bool readInt32(ReadFile& f, int32_t& v) { return f.read(&v, 4) == 4; }

// Whether `count` records of `recordBytes` each fit in what is left of the
// stream; checked in 64 bits before anything is allocated.
static bool fitsInRest(ReadFile& f, int32_t count, int64_t recordBytes) {
    int64_t left = (int64_t)f.getSize() - (int64_t)f.tell();
    // With 100 bytes left, 20 records of 8 bytes need 160 and are refused. A negative count is
    // refused before it can be turned into a huge size_t.
    return count >= 0 && left >= 0 && (int64_t)count * recordBytes <= left;
}

int BasicModel::read(ReadFile& f) {
    clear();
    // Any damage leaves the model empty, so nothing can draw outside its arrays.
    auto damaged = [this](const char* what) {
        clear();
        printf("damaged basic model %s: %s\n", name.c_str(), what);
        fflush(stdout);
        return LOAD_DAMAGED;
    };

    char magic[4];
    int32_t version;
    if (f.read(magic, 4) != 4 || !readInt32(f, version)) return damaged("no header");

    int32_t materialCount;
    if (!readInt32(f, materialCount)) return damaged("no material count");
    printf("numMaterials=%d\n", materialCount);
    fflush(stdout);
    if (!fitsInRest(f, materialCount, 8)) return damaged("material count exceeds the file");
    materials.resize((size_t)materialCount);
    for (int32_t i = 0; i < materialCount; ++i) {
        Material& m = materials[(size_t)i];
        if (f.read(m.colour, 4) != 4) return damaged("material cut short");
        m.texname = f.readString();
        if (f.failed()) return damaged("bad texture name");
        printf("material %d: texname=%s\n", i, m.texname.c_str());
        fflush(stdout);
    }

    int32_t vertexCount;
    if (!readInt32(f, vertexCount)) return damaged("no vertex count");
    printf("numVerts=%d\n", vertexCount);
    fflush(stdout);
    if (!fitsInRest(f, vertexCount, (int64_t)sizeof(Vertex))) return damaged("vertex count exceeds the file");
    vertices.resize((size_t)vertexCount);
    int vertexBytes = vertexCount * (int)sizeof(Vertex);
    if (f.read(vertices.data(), vertexBytes) != vertexBytes) return damaged("vertices cut short");

    int32_t faceListCount;
    if (!readInt32(f, faceListCount)) return damaged("no face-list count");
    printf("numFacelists=%d\n", faceListCount);
    fflush(stdout);
    // Eight bytes is the smallest face list: a material index and a face count of zero.
    if (!fitsInRest(f, faceListCount, 8)) return damaged("face-list count exceeds the file");
    faceLists.resize((size_t)faceListCount);
    for (FaceList& fl : faceLists) {
        int32_t faceCount;
        if (!readInt32(f, fl.material) || !readInt32(f, faceCount)) return damaged("face list cut short");
        printf("numFaces=%d\n", faceCount);
        fflush(stdout);
        // Each face list must name an existing material, so a file with face lists but no
        // materials is refused.
        if (fl.material < 0 || fl.material >= materialCount)
            return damaged("material index outside the materials");
        if (!fitsInRest(f, faceCount, (int64_t)sizeof(Face))) return damaged("face count exceeds the file");
        fl.faces.resize((size_t)faceCount);
        int faceBytes = faceCount * (int)sizeof(Face);
        if (f.read(fl.faces.data(), faceBytes) != faceBytes) return damaged("faces cut short");
        for (const Face& face : fl.faces) {
            for (uint32_t idx : face.v) {
                // The index is unsigned, so one comparison covers both ends: a stored -1 reads as
                // 4294967295 and is refused.
                if (idx >= (uint32_t)vertexCount) return damaged("vertex index outside the vertices");
            }
        }
    }
    return LOAD_OK;
}

void BasicModel::loadTextures() {
    Device* device = globalDevice();
    for (Material& m : materials) {
        if (m.texname.empty()) continue;
        if (!device || !device->renderer) continue;
        m.texture = device->renderer->getTexture("media/textures/" + removePath(m.texname));
    }
}

// Changes only the vertices in memory; a buffer or display list keeps the old positions until
// sendToCard runs again.
void BasicModel::offsetVerts(const Vector3& offset) {
    for (Vertex& v : vertices) {
        v.x += offset.x;
        v.y += offset.y;
        v.z += offset.z;
    }
}

void BasicModel::scaleVerts(float factor) {
    for (Vertex& v : vertices) {
        v.x *= factor;
        v.y *= factor;
        v.z *= factor;
    }
    // A cached 5 scaled by 2 becomes 10, while the "not computed" -1 stays negative under a
    // positive factor, so getRadius still does its work later.
    radius *= factor;
}

// An empty model gives back the starting values, an inverted box with min 1000 and max -1000;
// calcCenter then yields the origin.
void BasicModel::calcBoundingBox(Vector3& min, Vector3& max) const {
    min = Vector3(1000.0f, 1000.0f, 1000.0f);
    max = Vector3(-1000.0f, -1000.0f, -1000.0f);
    for (const Vertex& v : vertices) {
        if (v.x > max.x) max.x = v.x;
        if (v.y > max.y) max.y = v.y;
        if (v.z > max.z) max.z = v.z;
        if (v.x < min.x) min.x = v.x;
        if (v.y < min.y) min.y = v.y;
        if (v.z < min.z) min.z = v.z;
    }
}

Vector3 BasicModel::calcCenter() const {
    Vector3 min, max;
    calcBoundingBox(min, max);
    return Vector3((max.x + min.x) / 2.0f, (max.y + min.y) / 2.0f, (max.z + min.z) * 0.5f);
}

// Measures from the model's origin, not from calcCenter. Squares are compared so that one root is
// enough: a farthest vertex at (3, 4, 0) gives 25, then 5. An empty model has radius 0.
float BasicModel::getRadius() {
    if (radius >= 0.0f) return radius;
    float largest = 0.0f;
    for (const Vertex& v : vertices) {
        float d = v.x * v.x + v.y * v.y + v.z * v.z;
        if (d > largest) largest = d;
    }
    radius = std::sqrt(largest);
    return radius;
}

void BasicModel::print() const {
    printf("printing basic model\n");
    printf("num facelists=%d\n", (int)faceLists.size());
    for (size_t i = 0; i < faceLists.size(); ++i) {
        printf("facelist %d size %d\n", (int)i, (int)faceLists[i].faces.size());
    }
    fflush(stdout);
}

}  // namespace Qor
