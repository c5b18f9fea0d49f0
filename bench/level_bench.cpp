// LIBS: vw_level vw_render vw_core
// Level load, tessellation and wall-mesh building for a generated level of
// 2,000 vertices: one wavy rock of 1,000 corners with 20 round holes of 50.
// The worst levels the loader's bounds let in are levelprep_bench's.
#include <fcntl.h>
#include <ode/ode.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "contactdata.h"
#include "levelrenderer.h"
#include "memoryreadfile.h"
#include "quiblevel.h"

namespace {

const double kPi = 3.14159265358979;

// Corners run counter-clockwise at equal angles, and the closing edge from last to first is
// implied, not stored. A non-zero wave swings the radius through 17 cycles per turn: radius 60
// with wave 0.05 stays between 57 and 63, while wave 0 gives a plain circle.
QuibPolygon ring(float cx, float cy, float radius, int corners, float wave) {
    QuibPolygon p;
    for (int i = 0; i < corners; ++i) {
        double a = 2 * kPi * i / corners;
        double r = radius * (1 + wave * std::sin(a * 17));
        p.vertices.emplace_back((float)(cx + r * std::cos(a)), (float)(cy + r * std::sin(a)));
    }
    return p;
}

// The numbers keep the outlines apart: holes of radius 4 centred 35 from the origin reach out to
// 39, well inside the rock's minimum of 57, and neighbouring centres are about 10.9 apart, more
// than the 8 that two radii take up.
QuibLevel generate() {
    QuibLevel level;
    level.polygons.push_back(ring(0, 0, 60, 1000, 0.05f));
    for (int i = 0; i < 20; ++i) {
        double a = 2 * kPi * i / 20;
        level.polygons.push_back(ring((float)(35 * std::cos(a)), (float)(35 * std::sin(a)), 4, 50, 0));
    }
    level.objects.emplace_back(0.0f, 0.0f, 4, 0);
    return level;
}

// Gives the mean over all runs, so a slow first run is averaged in. Runs must be above zero, since
// it is the divisor.
template <typename F>
double microsecondsPerRun(int runs, F f) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / runs;
}

}  // namespace

int main() {
    dInitODE2(0);
    QuibLevel source = generate();
    std::vector<char> bytes;
    MD5Hash id;
    source.buildFile(1, bytes, id);
    int vertices = 0;
    for (const auto& p : source.polygons) vertices += (int)p.vertices.size();

    // The loader and renderer report on standard output; keep the figures readable.
    fflush(stdout);
    // Keeps a second descriptor for the real output, because the dup2 onto descriptor 1 below
    // closes the original.
    int savedStdout = dup(1);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    QuibLevel level;
    // Besides being timed, these runs fill the level that the tessellation, wall mesh and query
    // timings below work on, so they must come first.
    double load = microsecondsPerRun(50, [&] {
        Qor::MemoryReadFile f(bytes.data(), (int)bytes.size());
        level.load(&f);
    });
    double build = microsecondsPerRun(50, [&] { source.buildFile(1, bytes, id); });
    LevelRenderer renderer;
    double tess = microsecondsPerRun(20, [&] { renderer.setLevel(&level); });
    dTriMeshDataID mesh = dGeomTriMeshDataCreate();
    double wall = microsecondsPerRun(50, [&] { level.fillTriMeshODE(mesh, {}, {}); });
    dGeomID sphere = dCreateSphere(nullptr, 0.2);
    dGeomSetPosition(sphere, 10, 10, 0);
    // A new search info for each run keeps one run's results from carrying over into the next.
    double contacts = microsecondsPerRun(2000, [&] {
        ContactSearchInfo info;
        info.geom = sphere;
        level.addOdeContacts(&info);
    });
    // Being volatile, it forces each result to be stored, so the compiler cannot drop the
    // assignment as unused.
    volatile bool sink = false;
    double inside = microsecondsPerRun(2000, [&] { sink = level.pointInside({10.5f, 3.25f}); });
    int props = 0;
    double ray = microsecondsPerRun(2000, [&] { level.closestIntersection({10, 10}, {1, 0.5f}, props); });
    // Text still buffered here must go to /dev/null before descriptor 1 is switched back, or it
    // would come out among the figures.
    fflush(stdout);
    dup2(savedStdout, 1);
    close(savedStdout);
    close(devNull);

    size_t triangles = 0, strips = 0;
    for (const auto& b : renderer.tessellated.batches) {
        // Three entries in front make one triangle.
        triangles += b.second.front.size() / 3;
        strips += b.second.stripLengths.size();
    }
    printf("level of %d vertices in %zu polygons, file %zu bytes\n", vertices, level.polygons.size(),
           bytes.size());
    printf("load (parse, tiers, winding, box): %10.1f us\n", load);
    printf("build file (write, MD5, scramble):  %10.1f us\n", build);
    printf("tessellation and walls:             %10.1f us  (%zu triangles, %zu strips)\n", tess, triangles,
           strips);
    printf("wall mesh:                          %10.1f us  (%zu vertices)\n", wall, level.exportVerts.size());
    printf("ship contacts, one search:          %10.2f us\n", contacts);
    printf("pointInside, one particle:          %10.2f us\n", inside);
    printf("beam ray cast:                      %10.2f us\n", ray);

    // The sphere was created in no space, so no space will destroy it; it and the mesh data go
    // before ODE is closed.
    dGeomDestroy(sphere);
    dGeomTriMeshDataDestroy(mesh);
    dCloseODE();
    return 0;
}
