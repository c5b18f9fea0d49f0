/*
 * Turns a parsed scene into a binary QMDL model. After the file tag it writes the materials, then
 * the vertices with duplicates merged, then the triangles grouped by material as indices into
 * those vertices. Materials have to come first, both for the file layout and because their count
 * decides which triangles are valid. A failed write does not stop the export; it sets
 * writeFailed_, which becomes the return code at the end and keeps the path version from replacing
 * the old file.
 */
#include "an8converter.h"

#include <algorithm>
#include <cmath>

#include "an8chunks.h"
#include "atomicfile.h"
#include "quaternion.h"

namespace Qor {

// Compares materials only. Together with the stable sort, this keeps triangles of one material in
// scene order.
bool facecmp(const AN8Triangle& a, const AN8Triangle& b) { return a.material < b.material; }

void AN8Converter::writeInt(int32_t value, FILE* out) {
    // The four bytes go out in the machine's own byte order.
    if (fwrite(&value, 4, 1, out) != 1) writeFailed_ = true;
}

int AN8Converter::exportQMDL(const std::string& path) {
    if (!root) return EXPORT_NO_SCENE;
    printf("exporting model str=%s\n", path.c_str());
    // Written beside the target and renamed over it, so a failed export leaves
    // an older model whole instead of a cut-off one.
    AtomicFile out;
    if (!out.open(path)) return EXPORT_CANNOT_CREATE;
    int rc = exportQMDL(out.file());
    if (rc == EXPORT_OK && !out.commit()) rc = EXPORT_WRITE_FAILED;
    return rc;
}

int AN8Converter::exportQMDL(FILE* out) {
    if (!root) return EXPORT_NO_SCENE;
    writeFailed_ = false;
    // The map outlives an export, so it is emptied here; otherwise texture names from an earlier
    // run could still resolve.
    textures.clear();
    if (fwrite("QMDL", 1, 4, out) != 4) writeFailed_ = true;
    writeInt(1, out);
    findTextures();
    Chunk* object = root->findChildByType("object");
    if (object) {
        exportObject(object, out);
    } else {
        // Still a loadable model: no materials, no vertices, no face lists.
        printf("scene has no object; writing an empty model\n");
        writeInt(0, out);
        writeInt(0, out);
        writeInt(0, out);
    }
    // Buffered data may fail only when it reaches the disk, so the flush has to come before the
    // result is decided.
    if (fflush(out) != 0) writeFailed_ = true;
    return writeFailed_ ? EXPORT_WRITE_FAILED : EXPORT_OK;
}

// Maps the name of each top-level texture to its file. Textures without a file are passed over,
// and when a name occurs twice the later one wins. It must run before the materials are written,
// as they look up their textures here.
void AN8Converter::findTextures() {
    for (const std::unique_ptr<Chunk>& c : root->children) {
        if (c->type != "texture") continue;
        StringChunk* tex = dynamic_cast<StringChunk*>(c.get());
        StringChunk* file = dynamic_cast<StringChunk*>(c->findChildByType("file"));
        if (!tex || !file) continue;
        printf("found texture:%s %s\n", tex->value.c_str(), file->value.c_str());
        textures[tex->value] = file->value;
    }
}

// Whether index i names an entry of a list of n.
static bool inRange(int32_t i, size_t n) { return i >= 0 && (size_t)i < n; }

void AN8Converter::exportObject(Chunk* object, FILE* out) {
    printf("exporting object\n");
    Chunk* mesh = object->findChildByType("mesh");
    // Besides writing the materials, this sets materialCount_, which the triangle check below
    // depends on.
    exportMaterials(object, out);
    Matrix4 base = readBaseChunk(mesh ? mesh->findChildByType("base") : nullptr);
    printf("read base chunk\n");
    fflush(stdout);

    FaceChunk* faces = mesh ? dynamic_cast<FaceChunk*>(mesh->findChildByType("faces")) : nullptr;
    VectorChunk* points = mesh ? dynamic_cast<VectorChunk*>(mesh->findChildByType("points")) : nullptr;
    UVChunk* texcoords = mesh ? dynamic_cast<UVChunk*>(mesh->findChildByType("texcoords")) : nullptr;
    VectorChunk* normals = mesh ? dynamic_cast<VectorChunk*>(mesh->findChildByType("normals")) : nullptr;
    if (!mesh)
        printf("object has no mesh; writing no vertices\n");
    else if (!points)
        printf("mesh has no points; writing no vertices\n");

    // A fan around the first corner, winding reversed.
    std::vector<AN8Triangle> triangles;
    if (faces && points) {
        for (const AN8Face& face : faces->faces) {
            const std::vector<PointData>& c = face.corners;
            // A face of n corners gives n - 2 triangles: corners 0 1 2 3 become (1, 0, 2) and (2,
            // 0, 3). Faces with fewer than three corners give none; testing i + 2 avoids the
            // unsigned wrap that size() - 2 would have there.
            for (size_t i = 0; i + 2 < c.size(); ++i) {
                const PointData* corner[3] = {&c[i + 1], &c[0], &c[i + 2]};
                AN8Triangle t;
                for (int k = 0; k < 3; ++k) {
                    t.pointIdx[k] = corner[k]->point;
                    t.uvIdx[k] = corner[k]->texcoord;
                    t.normalIdx[k] = corner[k]->normal;
                }
                t.material = face.material;
                triangles.push_back(t);
            }
        }
    }

    // Triangles that would point outside the point list or the material list
    // are left out, so that the model file stays valid.
    std::vector<QMDLVertex> vertices;
    std::vector<AN8Triangle> kept;
    int badPoints = 0, badMaterials = 0;
    // Each triangle is a copy, because its point indices are rewritten below. points cannot be
    // null inside this loop, since no triangles were made without it.
    for (AN8Triangle t : triangles) {
        if (!inRange(t.pointIdx[0], points->vectors.size()) ||
            !inRange(t.pointIdx[1], points->vectors.size()) ||
            !inRange(t.pointIdx[2], points->vectors.size())) {
            ++badPoints;
            continue;
        }
        // Material numbers in the scene are positions in the material list written above, so a
        // number outside it would refer to no record in the file.
        if (!inRange(t.material, (size_t)materialCount_)) {
            ++badMaterials;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            QMDLVertex v;
            Vector3 p = base * points->vectors[(size_t)t.pointIdx[k]];
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            v.u = v.v = 0.0f;
            // A missing or invalid texcoord leaves u and v at zero and does not drop the triangle;
            // normals are treated the same way.
            if (texcoords && inRange(t.uvIdx[k], texcoords->uvs.size())) {
                v.u = texcoords->uvs[(size_t)t.uvIdx[k]].u;
                v.v = texcoords->uvs[(size_t)t.uvIdx[k]].v;
            }
            v.nx = v.ny = v.nz = 0.0f;
            if (normals && inRange(t.normalIdx[k], normals->vectors.size())) {
                const Vector3& n = normals->vectors[(size_t)t.normalIdx[k]];
                v.nx = n.x;
                v.ny = n.y;
                v.nz = n.z;
            }
            // From here on pointIdx refers to the output vertices and no longer to the scene's
            // points. Only slot k changes, and its old value has already been used.
            t.pointIdx[k] = addVertex(vertices, v);
        }
        kept.push_back(t);
    }
    if (badPoints) printf("left out %d triangles with a corner outside the point list\n", badPoints);
    if (badMaterials)
        printf("left out %d triangles with a material outside the material list\n", badMaterials);

    printf("num verts=%d\n", (int)vertices.size());
    writeInt((int32_t)vertices.size(), out);
    for (const QMDLVertex& v : vertices) {
        // The struct is written as it lies in memory, so its field order, sizes and padding are
        // part of the file format.
        if (fwrite(&v, sizeof v, 1, out) != 1) writeFailed_ = true;
    }

    // Sorting gathers each material into a single run. Materials 2 0 2 0 2 become 0 0 2 2 2 with
    // runStarts {0, 2}, which is written as material 0 with 2 triangles and material 2 with 3.
    std::stable_sort(kept.begin(), kept.end(), facecmp);
    std::vector<size_t> runStarts;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i == 0 || kept[i].material != kept[i - 1].material) runStarts.push_back(i);
    }
    writeInt((int32_t)runStarts.size(), out);
    for (size_t r = 0; r < runStarts.size(); ++r) {
        size_t begin = runStarts[r];
        // The last run has no successor and ends with the list.
        size_t end = r + 1 < runStarts.size() ? runStarts[r + 1] : kept.size();
        writeInt(kept[begin].material, out);
        // This counts triangles, so three times as many indices follow.
        writeInt((int32_t)(end - begin), out);
        for (size_t i = begin; i < end; ++i) {
            for (int k = 0; k < 3; ++k) writeInt(kept[i].pointIdx[k], out);
        }
    }
}

// Returns the index of an identical vertex, or appends v. Corners that share a position but differ
// in texcoord or normal stay separate, since all eight values must match exactly. The search is
// linear, so the time for a model grows with the square of its vertex count. A vertex containing a
// NaN equals nothing and is always appended.
int AN8Converter::addVertex(std::vector<QMDLVertex>& vertices, const QMDLVertex& v) {
    for (size_t i = 0; i < vertices.size(); ++i) {
        const QMDLVertex& o = vertices[i];
        if (o.x == v.x && o.y == v.y && o.z == v.z && o.u == v.u && o.v == v.v && o.nx == v.nx &&
            o.ny == v.ny && o.nz == v.nz)
            return (int)i;
    }
    vertices.push_back(v);
    return (int)vertices.size() - 1;
}

void AN8Converter::exportMaterials(Chunk* object, FILE* out) {
    Chunk* mesh = object->findChildByType("mesh");
    Chunk* list = mesh ? mesh->findChildByType("materiallist") : nullptr;
    std::vector<std::string> names;
    if (list) {
        printf("found material list\n");
        for (const std::unique_ptr<Chunk>& c : list->children) {
            StringChunk* s = dynamic_cast<StringChunk*>(c.get());
            // A child of another class still takes a place, under an empty name, so that the
            // positions after it stay in step with the material numbers of the faces.
            names.push_back(s ? s->value : std::string());
            printf("material:%s\n", names.back().c_str());
        }
    }
    materialCount_ = (int)names.size();
    writeInt(materialCount_, out);
    // Each name must produce exactly one record, in list order, to agree with the count just
    // written.
    for (const std::string& name : names) exportNamedMaterial(object, name, out);
}

void AN8Converter::writeDefaultMaterial(FILE* out) {
    SurfaceProperty grey;
    grey.red = grey.green = grey.blue = 100;
    if (!grey.save(out)) writeFailed_ = true;
}

// Looks among the direct children of scope and takes the first material of that name. If there is
// none, the default is written in its place, so a record goes out either way.
void AN8Converter::exportNamedMaterial(Chunk* scope, const std::string& name, FILE* out) {
    if (name != " -- default --") {
        for (const std::unique_ptr<Chunk>& c : scope->children) {
            if (c->type != "material") continue;
            StringChunk* m = dynamic_cast<StringChunk*>(c.get());
            if (m && m->value == name) {
                exportMaterialChunk(m, out);
                return;
            }
        }
    }
    writeDefaultMaterial(out);
}

// Only the diffuse component goes into the model.
void AN8Converter::exportMaterialChunk(Chunk* material, FILE* out) {
    SurfaceProperty sp;
    fillSurfaceProperty(sp, "diffuse", material);
    if (!sp.save(out)) writeFailed_ = true;
}

// The low 8 bits of the number truncated toward zero, defined for any float.
static uint8_t colourByte(float value) {
    double t = std::trunc((double)value);
    // The remainder of an infinity or NaN is no number, and converting that to an integer would be
    // undefined.
    if (!std::isfinite(t)) return 0;
    // 300.7 truncates to 300 and gives 44; -1.5 truncates to -1, which the next step lifts to 255.
    // The remainder is taken in floating point because casting an out-of-range value directly
    // would be undefined.
    double m = std::fmod(t, 256.0);
    if (m < 0) m += 256.0;
    return (uint8_t)m;
}

void AN8Converter::fillSurfaceProperty(SurfaceProperty& sp, const std::string& component, Chunk* material) {
    // The colour stays black when the surface, the component or its rgb is absent. Those early
    // returns also come before the texture lookup, so a texture is set only alongside an rgb.
    sp.red = sp.green = sp.blue = 0;
    Chunk* surface = material->findChildByType("surface");
    Chunk* comp = surface ? surface->findChildByType(component) : nullptr;
    if (!comp) return;
    StringChunk* texname = dynamic_cast<StringChunk*>(comp->findChildByType("texturename"));
    NumberChunk* rgb = dynamic_cast<NumberChunk*>(comp->findChildByType("rgb"));
    if (!rgb) return;
    const std::vector<float>& n = rgb->values;
    sp.red = n.size() > 0 ? colourByte(n[0]) : 0;
    sp.green = n.size() > 1 ? colourByte(n[1]) : 0;
    sp.blue = n.size() > 2 ? colourByte(n[2]) : 0;
    if (texname) {
        std::map<std::string, std::string>::const_iterator it = textures.find(texname->value);
        // A name that findTextures did not record leaves textureFile untouched.
        if (it != textures.end()) sp.textureFile = it->second;
    }
    printf("rgb=%d %d %d  texfile=%s\n", sp.red, sp.green, sp.blue, sp.textureFile.c_str());
}

// Builds the transform that exportObject applies to each point. Absent parts count as no change:
// without a base the result is the identity, and a missing origin or orientation contributes
// nothing.
Matrix4 AN8Converter::readBaseChunk(Chunk* base) {
    Matrix4 m = Matrix4::makeIdentity();
    if (!base) return m;
    printf("APPLYING BASE!!!!!!\n");
    Vector3 origin(0.0f, 0.0f, 0.0f);
    VectorChunk* o = dynamic_cast<VectorChunk*>(base->findChildByType("origin"));
    if (o && !o->vectors.empty()) origin = o->vectors[0];
    Quaternion q;
    q.loadIdentity();
    QuatChunk* r = dynamic_cast<QuatChunk*>(base->findChildByType("orientation"));
    if (r && !r->quats.empty()) q = r->quats[0];
    // Points are multiplied from the right, so they are rotated first and moved afterwards. With a
    // half turn about z and origin (5, 0, 0), the point (1, 0, 0) goes to (-1, 0, 0) and then (4,
    // 0, 0); the opposite order would turn the origin as well.
    return Matrix4::makeTranslation(origin) * q.getMatrix();
}

}  // namespace Qor
