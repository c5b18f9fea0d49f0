// LIBS: vw_level vw_render vw_core
// Level preparation, as the game does it before a level's first frame: the
// load (parse, nesting tiers, winding, bounds), the renderer's tessellation
// and walls, and the physics wall mesh. For each hostile shape the bench can
// build (the costly parts grow faster than linearly in vertices, in polygons
// or in nesting depth), it times levels up to the loader's bounds and past
// them, and prints wall and processor milliseconds of the slowest run.
//
//   levelprep_bench [--runs N] [--only TEXT] [--sizes V,V,...]
//
// --sizes times those vertex counts instead of the built-in ones (a shape's
// polygon count follows from its vertices); --only names the shapes to time.
// A polygon whose edges cross one another costs the tessellator far more than
// any other shape (the editor saves none); its row is timed only when asked
// for by name: --only self-crossing --sizes 100,200,300 (likewise the tiny
// star: --only "tiny star" --sizes 2999).
#include <fcntl.h>
#include <ode/ode.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "edgecrossings.h"
#include "levelrenderer.h"
#include "memoryreadfile.h"
#include "quiblevel.h"
#include "quiblimits.h"

namespace {

const double kPi = 3.14159265358979;

struct Lcg {
    uint32_t state = 12345;
    double next() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65535.0;
    }
};

// Polygons for a level of this many vertices: the polygon bound, in the same
// proportion to it as the vertices to theirs.
int polygonsFor(int vertices) {
    return (int)((int64_t)QuibLimits::MAX_POLYGONS * vertices / QuibLimits::MAX_VERTICES);
}

QuibPolygon box(float half) {
    QuibPolygon p;
    p.vertices = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    return p;
}

// A ring of n corners about (cx, cy), each at a random radius in [lo, hi].
QuibPolygon jaggedRing(int n, double lo, double hi, Lcg& rng, double cx = 0, double cy = 0) {
    QuibPolygon p;
    for (int i = 0; i < n; ++i) {
        const double r = lo + (hi - lo) * rng.next();
        const double a = 2 * kPi * i / n;
        p.vertices.emplace_back((float)(cx + r * std::cos(a)), (float)(cy + r * std::sin(a)));
    }
    return p;
}

QuibPolygon triangle(double cx, double cy, double r, double turn = 0) {
    QuibPolygon p;
    for (int k = 0; k < 3; ++k) {
        const double a = turn + 2 * kPi * k / 3;
        p.vertices.emplace_back((float)(cx + r * std::cos(a)), (float)(cy + r * std::sin(a)));
    }
    return p;
}

// A slab with one cave whose every corner lies at a random radius: the
// tessellator's worst case for one ring.
QuibLevel jaggedCave(int vertices) {
    QuibLevel level;
    Lcg rng;
    level.polygons.push_back(box(25));
    level.polygons.push_back(jaggedRing(vertices - 4, 5, 20, rng));
    return level;
}

// A jagged rock with triangular holes in a grid inside it, as many as the
// polygon bound lets in and half the vertices can make: every hole is tested
// against every corner of the rock, in the tiers and again in the
// tessellation.
QuibLevel holesInJaggedRock(int vertices) {
    QuibLevel level;
    Lcg rng;
    const int holes = std::min(vertices / 6, polygonsFor(vertices) - 1);
    level.polygons.push_back(jaggedRing(vertices - 3 * holes, 90, 100, rng));
    const int side = (int)std::ceil(std::sqrt((double)holes));
    const double step = 120.0 / side;
    for (int k = 0; k < holes; ++k)
        level.polygons.push_back(
            triangle(-60 + step * (k % side + 0.5), -60 + step * (k / side + 0.5), step / 3));
    return level;
}

// Rings nested in one another, the innermost first in the file, as many as
// the polygon bound lets in, sharing the vertices: every ring is tested
// against every ring inside it, corner by corner.
QuibLevel nestedRings(int vertices) {
    QuibLevel level;
    const int n = std::min(vertices / 3, polygonsFor(vertices));
    const int corners = vertices / n;
    for (int k = 0; k < n; ++k) {
        QuibPolygon p;
        const double r = 1 + 9000.0 * k / n;
        for (int i = 0; i < corners; ++i) {
            const double a = 2 * kPi * i / corners;
            p.vertices.emplace_back((float)(r * std::cos(a)), (float)(r * std::sin(a)));
        }
        level.polygons.push_back(p);
    }
    return level;
}

// A jagged rock with one-vertex polygons inside it, as many as the polygon
// bound lets in and half the vertices can make: each is tested against every
// corner of the rock, as a hole would be.
QuibLevel pointsInJaggedRock(int vertices) {
    QuibLevel level;
    Lcg rng;
    const int points = std::min(vertices / 2, polygonsFor(vertices) - 1);
    level.polygons.push_back(jaggedRing(vertices - points, 90, 100, rng));
    for (int k = 0; k < points; ++k) {
        QuibPolygon p;
        p.vertices.emplace_back((float)(-60 + 120 * rng.next()), (float)(-60 + 120 * rng.next()));
        level.polygons.push_back(p);
    }
    return level;
}

// Polygons of no vertices up to the polygon bound beside a jagged cave of the
// vertex bound: every pair is looked at once.
QuibLevel emptyPolygons(int vertices) {
    QuibLevel level = jaggedCave(vertices);
    level.polygons.resize(polygonsFor(vertices));
    return level;
}

// Slivers side by side across the level, crossing at its middle, so that
// all their boxes overlap and none contains another: every pair is tested,
// corner by corner.
QuibLevel overlappingSlivers(int vertices) {
    QuibLevel level;
    const int n = std::min(vertices / 3, polygonsFor(vertices));
    const int corners = vertices / n;
    for (int k = 0; k < n; ++k) {
        const float x = (float)(-9000.0 + 18000.0 * k / n);
        QuibPolygon p;
        p.vertices = {{x, -9000}, {x + 0.5f, -9000}};
        for (int i = 1; i <= corners - 2; ++i) {
            const float t = (float)i / (float)(corners - 2);
            p.vertices.emplace_back(x + 0.5f + t * (-x - x - 0.5f), -9000 + t * 18000);
        }
        level.polygons.push_back(p);
    }
    return level;
}

// A star that crosses itself at every corner: the tessellator meets an
// intersection on every edge.
QuibLevel crossingStar(int vertices) {
    QuibLevel level;
    QuibPolygon p;
    const int step = vertices / 2 - 1;
    for (int i = 0; i < vertices; ++i) {
        const double a = 2 * kPi * ((int64_t)i * step % vertices) / vertices;
        const double r = i % 2 ? 50 : 60;
        p.vertices.emplace_back((float)(r * std::cos(a)), (float)(r * std::sin(a)));
    }
    level.polygons.push_back(p);
    return level;
}

// The star with the most corners whose crossings stay within `crossings`.
QuibPolygon starWithin(int64_t crossings) {
    int n = 8;  // a multiple of four: its step, n / 2 - 1, is then odd and visits every corner
    while (true) {
        QuibLevel next = crossingStar(n + 4);
        if (EdgeCrossings::count(next.polygons, crossings) > crossings) break;
        n += 4;
    }
    return crossingStar(n).polygons[0];
}

// A jagged cave with, in its hole, a star crossing itself as often as the
// crossing bound allows (in proportion, for the other sizes): every crossing
// is met by the tessellator with the cave's edges in its sweep.
QuibLevel starInJaggedCave(int vertices) {
    QuibPolygon star = starWithin((int64_t)QuibLimits::MAX_CROSSINGS * vertices / QuibLimits::MAX_VERTICES);
    for (auto& v : star.vertices) v = Qor::Vector2<float>(v.x / 20, v.y / 20);
    QuibLevel level = jaggedCave(vertices - (int)star.vertices.size());
    level.polygons.push_back(star);
    return level;
}

// A star {n/k} of radius 0.02 with k about n * 400 / 2999: a speck 24 KB
// large at 2,999 corners whose tiny edges cross about 1.2 million times, which
// a crossing test that calls short edges parallel never sees.
QuibLevel tinyStar(int vertices) {
    QuibLevel level;
    QuibPolygon p;
    int step = std::max(2, (int)((int64_t)vertices * 400 / 2999));
    while (std::gcd(step, vertices) != 1) ++step;  // visits every corner
    for (int i = 0; i < vertices; ++i) {
        const double a = 2 * kPi * ((int64_t)i * step % vertices) / vertices;
        p.vertices.emplace_back((float)(0.02 * std::cos(a)), (float)(0.02 * std::sin(a)));
    }
    level.polygons.push_back(p);
    return level;
}

// One polygon of long edges side by side, each leaning a little more than the
// last, so that every edge's box overlaps every other's and none cross: the
// crossing count's worst case, every pair tested in full.
QuibLevel leaningTeeth(int vertices) {
    QuibLevel level;
    QuibPolygon p;
    const int teeth = (vertices - 3) / 2;
    const float step = 9000.0f / (float)teeth;
    for (int k = 0; k < teeth; ++k) {
        p.vertices.emplace_back(-9000 + step * (float)k, -9000.0f);
        p.vertices.emplace_back(step * (float)k + 0.001f * (float)k, 9000.0f);
    }
    p.vertices.emplace_back(9500.0f, 9500.0f);
    p.vertices.emplace_back(9500.0f, -9500.0f);
    p.vertices.emplace_back(-9500.0f, -9500.0f);
    level.polygons.push_back(p);
    return level;
}

struct Shape {
    const char* name;
    QuibLevel (*make)(int vertices);
    // Timed only when --only names it: it takes minutes at the bounds.
    bool onlyWhenAsked = false;
};

const Shape kShapes[] = {
    {"jagged cave", jaggedCave},
    {"holes in a jagged rock", holesInJaggedRock},
    {"points in a jagged rock", pointsInJaggedRock},
    {"nested rings", nestedRings},
    {"empty polygons", emptyPolygons},
    {"overlapping slivers", overlappingSlivers},
    {"leaning teeth", leaningTeeth},
    {"star in a jagged cave", starInJaggedCave},
    {"self-crossing star", crossingStar, true},
    {"tiny star", tinyStar, true},
};

double threadMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Figures {
    double wall = 0, cpu = 0;
    bool loads = false;
};

// One preparation of `source` as the game runs it on a freshly loaded file.
// A file the loader refuses is prepared from the level built in memory, to
// show what the bound keeps out.
Figures prepare(const QuibLevel& source, dTriMeshDataID mesh) {
    std::vector<char> file;
    MD5Hash id;
    source.buildFile(1, file, id);
    QuibLevel level;
    Figures f;
    const double w0 = wallMs(), c0 = threadMs();
    Qor::MemoryReadFile in(file.data(), (int)file.size());
    f.loads = level.load(&in) == QuibLevel::LOAD_OK;
    if (!f.loads) {
        level = source;
        level.calculatePolygonTiers();
        level.fixWindingOrder();
        level.computeBoundingBox();
    }
    LevelRenderer renderer;
    renderer.setLevel(&level);
    level.fillTriMeshODE(mesh, {}, {});
    f.wall = wallMs() - w0;
    f.cpu = threadMs() - c0;
    return f;
}

std::vector<int> parseSizes(const char* text) {
    std::vector<int> sizes;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p || v < 4) break;
        sizes.push_back((int)v);
        p = *end == ',' ? end + 1 : end;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string only;
    std::vector<int> sizes;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        if (!std::strcmp(argv[i], "--sizes")) sizes = parseSizes(argv[i + 1]);
    }
    const int bound = QuibLimits::MAX_VERTICES;
    if (sizes.empty()) sizes = {bound / 2, bound, 2 * bound};
    dInitODE2(0);
    dTriMeshDataID mesh = dGeomTriMeshDataCreate();
    printf("level preparation (load, tessellation and walls, wall mesh); bounds: %d vertices, %d polygons\n",
           QuibLimits::MAX_VERTICES, QuibLimits::MAX_POLYGONS);
    printf("slowest of %d runs, wall and processor milliseconds\n", runs);
    const int keptStdout = dup(1);
    for (const Shape& shape : kShapes) {
        if (only.empty() ? shape.onlyWhenAsked : std::string(shape.name).find(only) == std::string::npos)
            continue;
        for (int n : sizes) {
            const QuibLevel level = shape.make(n);
            size_t vertices = 0;
            for (const auto& p : level.polygons) vertices += p.vertices.size();
            Figures worst;
            for (int r = 0; r < runs; ++r) {
                // The loader and the renderer report on standard output.
                fflush(stdout);
                const int quiet = open("/dev/null", O_WRONLY);
                dup2(quiet, 1);
                close(quiet);
                const Figures f = prepare(level, mesh);
                fflush(stdout);
                dup2(keptStdout, 1);
                worst.loads = f.loads;
                worst.wall = std::max(worst.wall, f.wall);
                worst.cpu = std::max(worst.cpu, f.cpu);
            }
            printf("  %-24s %6zu vertices %6zu polygons: %9.1f ms wall %9.1f ms cpu  %s\n", shape.name,
                   vertices, level.polygons.size(), worst.wall, worst.cpu,
                   worst.loads ? "loads" : "refused at load");
            fflush(stdout);
        }
    }
    if (only.empty() || std::string("crossing check").find(only) != std::string::npos) {
        const struct {
            const char* what;
            QuibLevel (*make)(int vertices);
        } checks[] = {
            {"leaning teeth (every box overlaps, no crossings)", leaningTeeth},
            {"tiny star (every box overlaps, a crossing in nearly every pair)", tinyStar},
        };
        for (const auto& check : checks) {
            printf("crossing check alone, %s, slowest of %d runs\n", check.what, runs);
            for (int n : sizes) {
                const QuibLevel level = check.make(n);
                Figures worst;
                int64_t found = 0;
                for (int r = 0; r < runs; ++r) {
                    const double w0 = wallMs(), c0 = threadMs();
                    found = EdgeCrossings::count(level.polygons, QuibLimits::MAX_CROSSINGS);
                    worst.wall = std::max(worst.wall, wallMs() - w0);
                    worst.cpu = std::max(worst.cpu, threadMs() - c0);
                }
                printf("  %6d vertices: %9.1f ms wall %9.1f ms cpu  %lld crossings%s\n", n, worst.wall,
                       worst.cpu, (long long)found,
                       found > QuibLimits::MAX_CROSSINGS ? " (past the bound: refused)" : "");
            }
        }
    }
    close(keptStdout);
    dGeomTriMeshDataDestroy(mesh);
    dCloseODE();
    return 0;
}
