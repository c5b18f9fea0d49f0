// LIBS: vw_level vw_render vw_core
// Feeds arbitrary bytes to the ".quib" reader, then runs what the game runs
// on a loaded level: the geometry queries, ship contacts, the wall mesh and the
// renderer's batch building (the GLU tessellator needs no window).
#include <ode/ode.h>

#include <cstddef>
#include <cstdint>

#include "contactdata.h"
#include "levelrenderer.h"
#include "memoryreadfile.h"
#include "quiblevel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dInitODE2(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    QuibLevel level;
    Qor::MemoryReadFile file(data, (int)size);
    if (level.load(&file) != 0) return 0;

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

    dTriMeshDataID mesh = dGeomTriMeshDataCreate();
    level.fillTriMeshODE(mesh, origin, origin);
    dGeomTriMeshDataDestroy(mesh);

    LevelRenderer renderer;
    renderer.setLevel(&level);
    return 0;
}
