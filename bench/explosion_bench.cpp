// LIBS: vw_game vw_level vw_records vw_audio vw_core
// Headless explosion frames per second: sixteen debris boxes bouncing inside a
// round cave of about 500 wall edges, one 1/60 s frame (two ODE steps) per update.
#include <ode/ode.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_cave.h"
#include "explodingship.h"
#include "leveltext.h"
#include "quiblevel.h"

namespace {

// The low three bits of `i` pick the side on x, y and z: i = 5 (binary 101) is the corner at +x,
// -y, +z. Only vertices are filled in, centred on z = 0.
Qor::BasicModel cube(float cx, float cy, float side) {
    Qor::BasicModel m;
    for (int i = 0; i < 8; ++i) {
        Qor::BasicModel::Vertex v{};
        v.x = cx + ((i & 1) ? side / 2 : -side / 2);
        v.y = cy + ((i & 2) ? side / 2 : -side / 2);
        v.z = (i & 4) ? side / 2 : -side / 2;
        m.vertices.push_back(v);
    }
    return m;
}

}  // namespace

int main() {
    // ODE has to be up before the explosion is built, and is closed only after the inner block has
    // destroyed it.
    dInitODE2(0);
    bench::Silent silent;
    setObjectSoundSink(&silent);
    {
        QuibLevel level;
        if (!bench::loadCave(level, 496, 3, 0.2, 7, 0)) return 1;

        std::vector<Qor::BasicModel> models;
        for (int i = 0; i < 16; ++i) {
            // Sixteen steps of 0.39 radians make 6.24, just short of a full turn, so the boxes
            // ring the origin; neighbours start overlapping, their centres about 0.12 apart
            // against a side of 0.25.
            const float a = i * 0.39f;
            models.push_back(cube(0.3f * std::cos(a), 0.3f * std::sin(a), 0.25f));
        }
        ExplodingShip explosion;
        explosion.buildTrimeshes(models, false);
        explosion.setLevel(level, Qor::Vector2<float>(0, 0), Qor::Vector2<float>(0, 0));

        const int frames = 3000;
        long steps = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            // Frame 0 resets too, so no update runs before a reset; 3000 frames make ten bursts of
            // 300, five simulated seconds each.
            if (i % 300 == 0) explosion.reset(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(1.5f, 0.5f), 0.3f * i, 0);
            explosion.update(Qor::Vector2<float>(0, -1.2f), 1.0f / 60, true);
            steps += explosion.lastStepCount;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        printf("explosion: %d frames, %ld steps in %.3f s: %.0f frames/s, %.0f steps/s, %.3f ms per frame\n",
               frames, steps, s, frames / s, steps / s, 1000 * s / frames);
    }
    // Cleared while `silent` still exists, so the sink pointer never dangles.
    setObjectSoundSink(nullptr);
    dCloseODE();
    return 0;
}
