// LIBS: vw_level vw_render vw_core
// Feeds ".quib" files to the reader, then runs what the game runs on a loaded
// level: the geometry queries, ship contacts, the wall mesh and the renderer's
// batch building (the GLU tessellator needs no window). Each input is taken
// twice: as a whole file (the first seeds are whole files) and as the plain
// body of a file that the harness builds around it.
#include <ode/ode.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "contactdata.h"
#include "levelrenderer.h"
#include "memoryreadfile.h"
#include "plain_file.h"
#include "quiblevel.h"
#include "quiblimits.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dInitODE2(0);
    // The loader and the renderer report every level on standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

namespace {

void playLevel(const char* data, size_t size) {
    QuibLevel level;
    Qor::MemoryReadFile file(data, (int)size);
    if (level.load(&file) != 0) return;

    Qor::Vector2<float> origin(0.5f, 0.25f), dir(1, 0.3f);
    int props = 0;
    level.pointInside(origin);
    level.closestIntersection(origin, dir, props);
    std::vector<Qor::Vector2<float>> points;
    level.findNewAttachPoints(origin, dir, Qor::Vector2<float>(0.3f, 1), points);
    level.closestPoint(origin);
    level.secondClosestPoint(origin);

    dGeomID sphere = dCreateSphere(nullptr, 0.2);
    dGeomSetPosition(sphere, 0.5, 0.25, 0);
    ContactSearchInfo info;
    info.geom = sphere;
    level.addOdeContacts(&info);
    dGeomDestroy(sphere);
    // A contact normal that is not a unit vector would abort ODE in the game.
    for (const ContactData& c : info.contacts) {
        const float n = c.normal.x * c.normal.x + c.normal.y * c.normal.y;
        if (!(n > 0.99f && n < 1.01f)) std::abort();
    }

    dTriMeshDataID mesh = dGeomTriMeshDataCreate();
    level.fillTriMeshODE(mesh, origin, origin);
    dGeomTriMeshDataDestroy(mesh);

    LevelRenderer renderer;
    renderer.setLevel(&level);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to the largest file the loader reads, so levels at every bound are tried.
    if ((int64_t)size > QuibLimits::MAX_FILE_BYTES) return 0;
    playLevel(reinterpret_cast<const char*>(data), size);
    const std::vector<char> file =
        fileAroundPlainBody(QuibLevel::levelMagicNumber, QuibLevel::levelVersion, 7, data, size,
                            [](char* body, size_t n, int32_t seed) {
                                QuibLevel::scramble(reinterpret_cast<unsigned char*>(body), n, seed);
                            });
    playLevel(file.data(), file.size());
    return 0;
}
