// cavegen: writes the generated cave levels of the game from recipes in code.
//
//   cavegen LEVELS            # every recipe, as LEVELS/<tier>/<name>.txt
//
// A cave is a winding hall: a floor and a ceiling that rise and fall with a
// few seeded waves, chambers where the ceiling lifts high and boulders hang in
// the middle (routes over and under them), pits with hazards, and a flat start
// and end. The walls are sampled finely, so a cave has hundreds of vertices.
// The same recipe always gives the same text. Exit status: 0 written, 1 a file
// that cannot be written, 2 a wrong command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "atomicfile.h"

namespace {

struct Recipe {
    const char* tier;
    const char* name;
    unsigned seed;
    float length;      // of the hall, in level units
    float height;      // usual floor-to-ceiling clearance
    float waviness;    // amplitude of the floor's waves
    int chambers;      // tall rooms with a boulder each
    int coins;
    int spikes;        // spike balls hanging under the ceiling
    int blackHoles;    // in pits of the floor
    int rockTexture, boulderTexture;
    const char* about;
};

// The recipes, by tier; each tier's caves grow in length and hazards.
const Recipe kRecipes[] = {
    {"Noob", "Long Hall", 11, 30, 2.6f, 0.5f, 1, 2, 0, 0, 4, 2, "a long, gently rolling hall with one high chamber"},
    {"Medium", "Deep Chambers", 23, 40, 2.6f, 0.7f, 2, 4, 2, 0, 6, 1, "two chambers and a few spike balls"},
    {"Gosu", "Bone Caverns", 37, 54, 2.5f, 0.9f, 3, 5, 3, 1, 10, 8, "three chambers, spike balls and a black hole"},
};

// A small deterministic generator, so the levels do not depend on the
// standard library's random engines.
struct Lcg {
    unsigned state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) & 0xffffff) / static_cast<float>(0x1000000);
    }
    float range(float a, float b) { return a + (b - a) * next(); }
};

const float kStep = 0.25f;  // wall sampling
const float kFlat = 3.0f;   // flat floor at each end

struct Cave {
    std::vector<float> floor, ceiling;  // per sample
    std::vector<float> boulderX, boulderY, boulderR;
    std::vector<float> pitX;  // centres of the pits
    float x(size_t i) const { return static_cast<float>(i) * kStep; }
};

float smoothBump(float d, float width) {
    if (std::fabs(d) >= width) return 0;
    const float t = d / width;
    return 0.5f * (1 + std::cos(t * 3.14159265f));
}

Cave makeCave(const Recipe& r) {
    Lcg rng{r.seed};
    Cave c;
    const size_t n = static_cast<size_t>(r.length / kStep) + 1;
    float phase[3], freq[3];
    for (int k = 0; k < 3; ++k) {
        phase[k] = rng.range(0, 6.283f);
        freq[k] = rng.range(0.08f, 0.25f) * (k + 1);
    }
    std::vector<float> chamberX;
    for (int k = 0; k < r.chambers; ++k)
        chamberX.push_back(kFlat + 4 + (r.length - 2 * kFlat - 8) * (k + 0.5f) / r.chambers);
    for (int k = 0; k < r.blackHoles; ++k) {
        // Pits sit between chambers.
        const float at = kFlat + 4 + (r.length - 2 * kFlat - 8) * (k + 1.0f) / (r.blackHoles + 1);
        c.pitX.push_back(at + 1.3f);
    }
    for (size_t i = 0; i < n; ++i) {
        const float x = c.x(i);
        float wave = 0;
        for (int k = 0; k < 3; ++k) wave += std::sin(x * freq[k] + phase[k]) / (k + 1);
        float f = r.waviness * wave;
        float h = r.height + 0.3f * std::sin(x * 0.7f + phase[0]);
        for (float cx : chamberX) h += 3.2f * smoothBump(x - cx, 3.2f);
        for (float px : c.pitX) f -= 1.4f * smoothBump(x - px, 1.2f);
        c.floor.push_back(f);
        c.ceiling.push_back(f + h);
    }
    // Flatten the two ends.
    const size_t flatSamples = static_cast<size_t>(kFlat / kStep);
    for (size_t i = 0; i <= flatSamples; ++i) {
        c.floor[i] = c.floor[flatSamples + 1];
        c.ceiling[i] = c.floor[i] + r.height;
        c.floor[n - 1 - i] = c.floor[n - 2 - flatSamples];
        c.ceiling[n - 1 - i] = c.floor[n - 1 - i] + r.height;
    }
    for (float cx : chamberX) {
        const size_t i = static_cast<size_t>(cx / kStep);
        const float mid = (c.floor[i] + c.ceiling[i]) / 2;
        c.boulderX.push_back(cx);
        c.boulderY.push_back(mid + 0.2f);
        c.boulderR.push_back(rng.range(0.55f, 0.8f));
    }
    return c;
}

std::string num(float v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    return s == "-0.00" ? "0.00" : s;
}

std::string levelText(const Recipe& r) {
    const Cave c = makeCave(r);
    Lcg rng{r.seed * 7 + 1};
    const size_t n = c.floor.size();
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, c.floor[i]);
        hi = std::max(hi, c.ceiling[i]);
    }
    std::string t = std::string("# ") + r.name + ": " + r.about +
                    ".\n# Made by tools/cavegen from its recipe; change the recipe, not this file.\n";
    t += "polygon texture=" + std::to_string(r.rockTexture) + " properties=1\n";
    t += "  " + num(-3) + " " + num(lo - 3) + "\n  " + num(r.length + 3) + " " + num(lo - 3) + "\n  " +
         num(r.length + 3) + " " + num(hi + 3) + "\n  " + num(-3) + " " + num(hi + 3) + "\nend\n";
    t += "polygon properties=1\n";
    for (size_t i = 0; i < n; ++i) t += "  " + num(c.x(i)) + " " + num(c.floor[i]) + "\n";
    for (size_t i = n; i-- > 0;) t += "  " + num(c.x(i)) + " " + num(c.ceiling[i]) + "\n";
    t += "end\n";
    for (size_t b = 0; b < c.boulderX.size(); ++b) {
        t += "polygon texture=" + std::to_string(r.boulderTexture) + " properties=1\n";
        for (int k = 0; k < 16; ++k) {
            const float a = k * 6.2831853f / 16;
            const float rad = c.boulderR[b] * rng.range(0.85f, 1.1f);
            t += "  " + num(c.boulderX[b] + rad * std::cos(a)) + " " + num(c.boulderY[b] + rad * std::sin(a)) + "\n";
        }
        t += "end\n";
    }
    auto at = [&](float x) { return std::min(n - 1, static_cast<size_t>(std::max(0.0f, x) / kStep)); };
    t += "object Start " + num(1.5f) + " " + num(c.floor[at(1.5f)] + 0.3f) + "\n";
    for (int k = 0; k < r.coins; ++k) {
        const float x = kFlat + 2 + (r.length - 2 * kFlat - 4) * (k + 0.5f) / r.coins;
        const size_t i = at(x);
        // Alternately within reach of a ship sliding on the floor and up in the hall.
        float y = k % 2 ? (c.floor[i] + c.ceiling[i]) / 2 : std::max(c.floor[i], c.floor[at(x - 0.2f)]) + 0.3f;
        for (size_t b = 0; b < c.boulderX.size(); ++b) {
            // Over a boulder: halfway between its top and the ceiling.
            const float top = c.boulderY[b] + c.boulderR[b] * 1.1f;
            if (k % 2 && std::fabs(x - c.boulderX[b]) < c.boulderR[b] * 1.1f + 0.4f) y = (top + c.ceiling[i]) / 2;
        }
        t += "object Coin " + num(x) + " " + num(y) + "\n";
    }
    for (int k = 0; k < r.spikes; ++k) {
        const float x = kFlat + 4 + (r.length - 2 * kFlat - 8) * (k + 0.7f) / r.spikes;
        const size_t i = at(x);
        t += "object \"Spike Ball\" " + num(x) + " " + num(c.ceiling[i] - 0.45f) + "\n";
    }
    for (float px : c.pitX) t += "object \"Black Hole\" " + num(px) + " " + num(c.floor[at(px)] + 0.3f) + "\n";
    t += "object Exit " + num(r.length - 1.5f) + " " + num(c.floor[at(r.length - 1.5f)] + 0.3f) + "\n";
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cavegen LEVELS\n");
        return 2;
    }
    int status = 0;
    for (const Recipe& r : kRecipes) {
        const std::string path = std::string(argv[1]) + "/" + r.tier + "/" + r.name + ".txt";
        if (!Qor::writeFileAtomic(path, levelText(r))) {
            fprintf(stderr, "%s: cannot be written\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
