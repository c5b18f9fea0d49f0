#pragma once
// One level: closed polygons of rock and holes, point objects, and the
// identity (the MD5 trailer of its ".quib" file).
#include <ode/ode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "md5hash.h"
#include "quibobject.h"
#include "quibpolygon.h"
#include "vector2.h"
#include "vector3.h"

namespace Qor {
class ReadFile;
}

struct ContactSearchInfo;

class QuibLevel {
public:
    // Result codes of the loads.
    enum { LOAD_OK = 0, LOAD_DAMAGED = 1, LOAD_NO_FILE = 2, LOAD_BAD_VERSION = 3 };
    // Result codes of save.
    enum { SAVE_OK = 0, SAVE_FAILED = 2 };

    static const int32_t levelMagicNumber;  // "QUIB" packed little-endian
    static const int32_t levelVersion;      // -4
    // Added to the stored seed to start the scrambler; shared by reader and writer.
    static const uint32_t levelAddend;

    std::vector<QuibPolygon> polygons;
    std::vector<QuibObject> objects;
    std::string name;  // file name of the last path load, without folder and extension
    std::string path;  // the path given to the last path load
    MD5Hash hash;      // the level's identity
    // Vertex and index arrays of the physics wall mesh; ODE reads them in
    // place, so they must outlive (and not change under) the mesh.
    std::vector<Qor::Vector3> exportVerts;
    std::vector<int32_t> exportIndices;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    int loadResult = 0;

    // --- file ---
    int load(Qor::ReadFile* file);
    // Through the device's file system (data package, then user folder).
    int load(const std::string& path);
    // Through a directory package at the current directory: the plain disk only.
    int loadFromFilesystem(const std::string& path);
    // Reads only the 16-byte identity at the end of the file.
    int loadHash(const std::string& path);
    // Writes the level atomically; 0, or 2 when it could not be written or lies
    // past a bound of quiblimits.h (the old file and the identity are then
    // unchanged, and the reason is printed and logged).
    int save(const std::string& path);
    // What of the level lies past the bounds of quiblimits.h, which the loader
    // refuses; empty when nothing does.
    std::string limitProblem() const;
    // The complete file for a given seed, and its identity; save() uses it
    // with a fresh seed.
    void buildFile(int32_t seed, std::vector<char>& out, MD5Hash& identity) const;
    // The byte-feedback scrambling of the file body, keyed by the seed.
    static void scramble(unsigned char* data, size_t len, int32_t seed);
    static void unscramble(unsigned char* data, size_t len, int32_t seed);

    // --- model ---
    int countObjects(int type) const;
    Qor::Vector2<float> getStart() const;
    void computeBoundingBox();

    // --- geometry ---
    void calculatePolygonTiers();
    void fixWindingOrder();
    // Inside rock of the outer layer: inside a tier-0 polygon and no tier-1 one.
    bool pointInside(const Qor::Vector2<float>& p) const;
    // The beam's ray cast: smallest t at which origin + t*dir meets an edge,
    // 1e7 when none; properties gets the hit polygon's bits.
    float closestIntersection(const Qor::Vector2<float>& origin, const Qor::Vector2<float>& dir,
                              int& properties) const;
    // Vertices swept by the beam turning from oldDir to newDir about pivot.
    void findNewAttachPoints(const Qor::Vector2<float>& pivot, const Qor::Vector2<float>& oldDir,
                             const Qor::Vector2<float>& newDir,
                             std::vector<Qor::Vector2<float>>& points) const;
    // At most one contact per edge, in level edge order.
    void addOdeContacts(ContactSearchInfo* info) const;
    // Builds the vertical wall mesh into data; a and b have no effect.
    void fillTriMeshODE(dTriMeshDataID data, const Qor::Vector2<float>& a, const Qor::Vector2<float>& b);
    // Editor distances to the nearest and second-nearest vertex.
    float closestPoint(const Qor::Vector2<float>& p) const;
    float secondClosestPoint(const Qor::Vector2<float>& p) const;

private:
    int loadBytes(std::vector<char>& bytes);
};
