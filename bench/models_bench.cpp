// LIBS: vw_render vw_core
// Figures for the start-up work on models (scene parsing, conversion with its
// linear vertex sharing, model reading) and for a frame of particle updates.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "an8converter.h"
#include "basicmodel.h"
#include "coneparticleemitter.h"
#include "memoryreadfile.h"
#include "particlesystem.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A grid of side x side quads with shared corners, like a modelled surface.
std::string gridScene(int side) {
    std::string s =
        "object { \"grid\" mesh {\n materiallist { materialname { \" -- default --\" } }\n points {";
    char buf[128];
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            snprintf(buf, sizeof buf, " (%d %d 0)", x, y);
            s += buf;
        }
    s += " }\n faces {\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int a = y * (side + 1) + x;
            snprintf(buf, sizeof buf, "  4 0 0 -1 ( (%d) (%d) (%d) (%d) )\n", a, a + 1, a + side + 2,
                     a + side + 1);
            s += buf;
        }
    return s + " }\n} }\n";
}

}  // namespace

int main() {
    // The converter and reader print progress lines; only the figures matter here.
    FILE* figures = fdopen(dup(fileno(stdout)), "w");
    if (!figures || !freopen("/dev/null", "w", stdout)) return 1;

    for (int side : {10, 20, 40}) {
        std::string scene = gridScene(side);
        auto t0 = std::chrono::steady_clock::now();
        Qor::AN8Converter conv;
        conv.loadFromText(scene);
        double parse = msSince(t0);

        char* buf = nullptr;
        size_t len = 0;
        FILE* out = open_memstream(&buf, &len);
        t0 = std::chrono::steady_clock::now();
        conv.exportQMDL(out);
        fclose(out);
        double convert = msSince(t0);

        t0 = std::chrono::steady_clock::now();
        Qor::MemoryReadFile in(buf, (int)len);
        Qor::BasicModel model;
        model.read(in);
        double read = msSince(t0);
        fprintf(figures, "grid %dx%d (%zu vertices): parse %.2f ms, convert %.2f ms, read %.3f ms\n", side,
                side, model.vertices.size(), parse, convert, read);
        free(buf);
    }

    Qor::ParticleSystem system;
    Qor::SmartPtr<Qor::ConeParticleEmitter> cone(Qor::smartNew<Qor::ConeParticleEmitter>());
    cone->rate = 250.0f;
    cone->coneAngle = 0.5f;
    system.emitters.push_back(Qor::SmartPtr<Qor::ParticleEmitter>(cone));
    const int frames = 100000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) system.update(1.0f / 60.0f);
    fprintf(figures, "particle system update (full pool of 100): %.0f ns per frame\n",
            msSince(t0) * 1e6 / frames);
    fclose(figures);
    return 0;
}
