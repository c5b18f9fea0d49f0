// cavegen: writes the generated cave levels of the game from recipes in code.
//
//   cavegen LEVELS            # every recipe, as LEVELS/<tier>/<name>.txt
//
// A cave is a winding hall: a floor and a ceiling that rise and fall with a
// few seeded waves, chambers where the ceiling lifts high and boulders hang in
// the middle (routes over and under them), pits with hazards, and a flat start
// and end. The walls are sampled finely, so a cave has hundreds of vertices.
// A recipe may also add forks (an island splits the hall into two routes),
// write the cave upside down, gravity pulling up, raise the start on a
// ledge that drops into the hall, close the hall past each chamber with a
// curtain of spike balls but for one window, or lay a spike ball on the low
// floor between chambers.
// The same recipe always gives the same text. Exit status: 0 written, 1 a file
// that cannot be written or a level past the loader's bounds, 2 a wrong
// command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "atomicfile.h"
#include "leveltext.h"
#include "quiblevel.h"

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
    const char* about;  // the header comment after the name; a newline starts another comment line
    int forks = 0;         // long islands splitting the hall into an upper and a lower route
    bool upsideDown = false;  // mirrored, with gravity pulling up from the start
    float wallStep = 0.25f;   // wall sampling; the long caves take it coarser, to play fast
    float startLedge = 0;     // the start stands on a ledge this high, which drops into the hall
    // Past each chamber a curtain of spike balls closes the hall but for a window
    // this high in its middle, so the swing out of a chamber must be aimed; 0: none.
    float gateWindow = 0;
    // A spike ball lies on the floor at its lowest point between two chambers,
    // where a ship that drops out of a swing comes to rest.
    bool landingSpikes = false;
};

// The recipes, by tier; the other levels are written by hand.
const Recipe kRecipes[] = {
    {"Noob", "Long Hall", 11, 30, 2.6f, 0.5f, 1, 2, 1, 0, 12, 2,
     "a long, gently rolling hall with one high chamber, entered from a ledge", 0, false, 0.25f, 0.8f},
    {"Medium", "Deep Chambers", 23, 40, 2.6f, 0.7f, 2, 4, 2, 0, 6, 1,
     "two chambers and a few spike balls.\nPast each chamber a curtain of spike balls closes the hall but for one\n"
     "window, and a spike ball lies in the low floor between the chambers, where\n"
     "a ship that misses its swing drops",
     0, false, 0.25f, 0, 0.85f, true},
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

const float kFlat = 3.0f;   // flat floor at each end
const float kLedge = 2.4f;  // length of a start ledge, within the flat end

struct Cave {
    std::vector<float> floor, ceiling;  // per sample
    std::vector<float> islandLow, islandHigh;  // per sample; no island where low >= high
    std::vector<float> forkX;                  // centres of the forks
    std::vector<float> boulderX, boulderY, boulderR;
    std::vector<float> pitX;  // centres of the pits
    std::vector<float> chamberX;
    float step = 0.25f;  // wall sampling
    float x(size_t i) const { return static_cast<float>(i) * step; }
};

float smoothBump(float d, float width) {
    if (std::fabs(d) >= width) return 0;
    const float t = d / width;
    return 0.5f * (1 + std::cos(t * 3.14159265f));
}

// Forks: stretches where the hall doubles in height around a long island,
// so the ship may go over it or under it.
const float kForkHalf = 3.0f;       // flat top of the raised ceiling, each side of the centre
const float kForkRamp = 1.8f;       // ceiling ramp at each end
const float kIsland = 2.0f;         // island thickness at the middle
const float kThinnestIsland = 0.6f; // thinner ends are left open

// 1 along a fork's flat part, easing to 0 over its ramps.
float forkRise(const Cave& c, float x) {
    float rise = 0;
    for (float fx : c.forkX) {
        const float d = std::fabs(x - fx);
        if (d <= kForkHalf) return 1;
        rise = std::max(rise, smoothBump(d - kForkHalf, kForkRamp));
    }
    return rise;
}

// Chambers and forks take turns along the hall, a pit between every other pair.
void layRooms(const Recipe& r, std::vector<float>& chamberX, Cave& c) {
    const int rooms = r.chambers + r.forks;
    const float span = r.length - 2 * kFlat - 8;
    int chambers = 0, forks = 0;
    for (int k = 0; k < rooms; ++k) {
        const float x = kFlat + 4 + span * (k + 0.5f) / rooms;
        const bool fork = forks < r.forks && (k % 2 == 1 || chambers == r.chambers);
        if (fork) {
            c.forkX.push_back(x);
            ++forks;
        } else {
            chamberX.push_back(x);
            ++chambers;
        }
    }
    for (int k = 0; k < r.blackHoles && 2 * k + 1 < rooms; ++k)
        c.pitX.push_back(kFlat + 4 + span * (2 * k + 1.0f) / rooms);
}

Cave makeCave(const Recipe& r) {
    Lcg rng{r.seed};
    Cave c;
    c.step = r.wallStep;
    const size_t n = static_cast<size_t>(r.length / c.step) + 1;
    float phase[3], freq[3];
    for (int k = 0; k < 3; ++k) {
        phase[k] = rng.range(0, 6.283f);
        freq[k] = rng.range(0.08f, 0.25f) * (k + 1);
    }
    std::vector<float> chamberX;
    if (r.forks > 0) {
        layRooms(r, chamberX, c);
    } else {
        for (int k = 0; k < r.chambers; ++k)
            chamberX.push_back(kFlat + 4 + (r.length - 2 * kFlat - 8) * (k + 0.5f) / r.chambers);
        for (int k = 0; k < r.blackHoles; ++k) {
            // Pits sit between chambers.
            const float at = kFlat + 4 + (r.length - 2 * kFlat - 8) * (k + 1.0f) / (r.blackHoles + 1);
            c.pitX.push_back(at + 1.3f);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const float x = c.x(i);
        float wave = 0;
        for (int k = 0; k < 3; ++k) wave += std::sin(x * freq[k] + phase[k]) / (k + 1);
        float f = r.waviness * wave;
        float h = r.height + 0.3f * std::sin(x * 0.7f + phase[0]);
        for (float cx : chamberX) h += 3.2f * smoothBump(x - cx, 3.2f);
        const float fork = forkRise(c, x);
        c.islandLow.push_back(f + r.height);
        c.islandHigh.push_back(f + (r.height + kIsland) * fork);
        h += (r.height + kIsland) * fork;
        for (float px : c.pitX) f -= 1.4f * smoothBump(x - px, 1.2f);
        c.floor.push_back(f);
        c.ceiling.push_back(f + h);
    }
    for (size_t i = 0; i < n; ++i)
        if (c.islandHigh[i] - c.islandLow[i] < kThinnestIsland) c.islandHigh[i] = c.islandLow[i];
    // Flatten the two ends.
    const size_t flatSamples = static_cast<size_t>(kFlat / c.step);
    for (size_t i = 0; i <= flatSamples; ++i) {
        c.floor[i] = c.floor[flatSamples + 1];
        c.ceiling[i] = c.floor[i] + r.height;
        if (c.x(i) < kLedge) c.floor[i] += r.startLedge;
        c.floor[n - 1 - i] = c.floor[n - 2 - flatSamples];
        c.ceiling[n - 1 - i] = c.floor[n - 1 - i] + r.height;
    }
    c.chamberX = chamberX;
    for (float cx : chamberX) {
        const size_t i = static_cast<size_t>(cx / c.step);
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

struct Point {
    float x, y;
};

// How far the nearest wall straight below (x, y) is.
float drop(const std::vector<std::vector<Point>>& walls, float x, float y) {
    float best = 1e9f;
    for (const std::vector<Point>& w : walls)
        for (size_t i = 0; i < w.size(); ++i) {
            const Point a = w[i], b = w[(i + 1) % w.size()];
            if ((a.x > x) == (b.x > x)) continue;
            const float wy = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
            if (wy <= y) best = std::min(best, y - wy);
        }
    return best;
}

// How far (x, y) is from the nearest wall.
float clearance(const std::vector<std::vector<Point>>& walls, float x, float y) {
    float best = 1e9f;
    for (const std::vector<Point>& w : walls)
        for (size_t i = 0; i < w.size(); ++i) {
            const Point a = w[i], b = w[(i + 1) % w.size()];
            const float ex = b.x - a.x, ey = b.y - a.y, l2 = ex * ex + ey * ey;
            float t = l2 > 0 ? ((x - a.x) * ex + (y - a.y) * ey) / l2 : 0;
            t = std::max(0.0f, std::min(1.0f, t));
            best = std::min(best, std::hypot(a.x + ex * t - x, a.y + ey * t - y));
        }
    return best;
}

std::string levelText(const Recipe& r) {
    const Cave c = makeCave(r);
    Lcg rng{r.seed * 7 + 1};
    const size_t n = c.floor.size();
    // An upside-down cave is written mirrored, so its floor is overhead.
    const float flip = r.upsideDown ? -1.0f : 1.0f;
    float lo = 1e9f, hi = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, c.floor[i]);
        hi = std::max(hi, c.ceiling[i]);
    }
    std::vector<std::vector<Point>> walls(1);  // the rock's outlines, unmirrored
    auto point = [&](float x, float y) {
        walls.back().push_back({x, y});
        return "  " + num(x) + " " + num(flip * y) + "\n";
    };
    auto endPolygon = [&]() {
        walls.emplace_back();
        return std::string("end\n");
    };
    auto object = [&](const char* type, float x, float y) {
        return std::string("object ") + type + " " + num(x) + " " + num(flip * y) + "\n";
    };
    std::string about = r.about;
    for (size_t nl = about.find('\n'); nl != std::string::npos; nl = about.find('\n', nl + 3))
        about.insert(nl + 1, "# ");
    std::string t = std::string("# ") + r.name + ": " + about +
                    ".\n# Made by tools/cavegen from its recipe; change the recipe, not this file.\n";
    t += "polygon texture=" + std::to_string(r.rockTexture) + " properties=1\n";
    t += point(-3, lo - 3) + point(r.length + 3, lo - 3) + point(r.length + 3, hi + 3) + point(-3, hi + 3);
    t += endPolygon() + "polygon properties=1\n";
    for (size_t i = 0; i < n; ++i) t += point(c.x(i), c.floor[i]);
    for (size_t i = n; i-- > 0;) t += point(c.x(i), c.ceiling[i]);
    t += endPolygon();
    for (size_t b = 0; b < c.boulderX.size(); ++b) {
        t += "polygon texture=" + std::to_string(r.boulderTexture) + " properties=1\n";
        for (int k = 0; k < 16; ++k) {
            const float a = k * 6.2831853f / 16;
            const float rad = c.boulderR[b] * rng.range(0.85f, 1.1f);
            t += point(c.boulderX[b] + rad * std::cos(a), c.boulderY[b] + rad * std::sin(a));
        }
        t += endPolygon();
    }
    auto island = [&](size_t i) { return !c.islandLow.empty() && c.islandHigh[i] > c.islandLow[i]; };
    for (size_t i = 0; i < n; ++i) {
        if (!island(i)) continue;
        size_t last = i;
        while (last + 1 < n && island(last + 1)) ++last;
        t += "polygon properties=1\n";
        for (size_t k = i; k <= last; ++k) t += point(c.x(k), c.islandLow[k]);
        for (size_t k = last + 1; k-- > i;) t += point(c.x(k), c.islandHigh[k]);
        t += endPolygon();
        i = last;
    }
    walls.pop_back();
    auto at = [&](float x) { return std::min(n - 1, static_cast<size_t>(std::max(0.0f, x) / c.step)); };
    // The long caves' coarser walls can cut across a sample's height: their
    // objects move along dir until they are clear of the rock by need.
    auto settle = [&](float x, float y, float need, float dir) {
        for (int k = 0; r.forks > 0 && k < 60 && clearance(walls, x, y) < need; ++k) y += 0.05f * dir;
        return y;
    };
    // Their heights between samples follow the walls as drawn.
    auto height = [&](const std::vector<float>& v, float x) {
        const size_t i = at(x);
        if (r.forks == 0 || i + 1 >= n) return v[i];
        const float f = (x - c.x(i)) / c.step;
        return v[i] + (v[i + 1] - v[i]) * f;
    };
    t += object("Start", 1.5f, c.floor[at(1.5f)] + 0.3f);
    if (r.upsideDown) t += object("\"Gravity Up\"", 1.5f, c.floor[at(1.5f)] + 0.3f);
    for (int k = 0; k < r.coins; ++k) {
        const float x = kFlat + 2 + (r.length - 2 * kFlat - 4) * (k + 0.5f) / r.coins;
        const size_t i = at(x);
        // Alternately within reach of a ship sliding on the floor and up in the hall.
        float y = k % 2 ? (c.floor[i] + c.ceiling[i]) / 2 : std::max(c.floor[i], c.floor[at(x - 0.2f)]) + 0.3f;
        if (r.forks > 0 && !(k % 2))
            y = std::max({height(c.floor, x - 0.3f), height(c.floor, x), height(c.floor, x + 0.3f)}) + 0.3f;
        for (size_t b = 0; b < c.boulderX.size(); ++b) {
            // Over a boulder: halfway between its top and the ceiling.
            const float top = c.boulderY[b] + c.boulderR[b] * 1.1f;
            if (k % 2 && std::fabs(x - c.boulderX[b]) < c.boulderR[b] * 1.1f + 0.4f) y = (top + c.ceiling[i]) / 2;
        }
        // Beside an island: in the lower route, so the upper one is a way round.
        if (k % 2 && island(i)) y = (c.floor[i] + c.islandLow[i]) / 2;
        y = settle(x, y, 0.25f, k % 2 ? -1.0f : 1.0f);
        // Not just above a sliding ship's reach, where sliding under it would look enough.
        const float above = drop(walls, x, y);
        if (r.forks > 0 && above > 0.4f && above < 0.6f) y += 0.65f - above;
        t += object("Coin", x, y);
    }
    for (int k = 0; k < r.spikes; ++k) {
        const float x = kFlat + 4 + (r.length - 2 * kFlat - 8) * (k + 0.7f) / r.spikes;
        t += object("\"Spike Ball\"", x, settle(x, height(c.ceiling, x) - 0.45f, 0.35f, -1));
    }
    if (r.gateWindow > 0) {
        for (float cx : c.chamberX) {
            // Where the chamber's ceiling has come down to the hall's again.
            const float x = cx + 3.6f;
            const size_t i = at(x);
            const float mid = (c.floor[i] + c.ceiling[i]) / 2;
            // Outwards from the window, one ball every 0.27 while one keeps
            // clear of the rock, and a last one as near the rock as a ball may
            // lie, so no gap is left beside it that the ship could slip through.
            const float kClear = 0.18f;
            for (float dir : {-1.0f, 1.0f}) {
                float y = mid + dir * r.gateWindow / 2, last = y;
                for (; clearance(walls, x, y) >= kClear; y += dir * 0.27f) {
                    t += object("\"Spike Ball\"", x, y);
                    last = y;
                }
                float edge = last;
                while (clearance(walls, x, edge + dir * 0.01f) >= kClear) edge += dir * 0.01f;
                if (std::fabs(edge - last) > 0.1f) t += object("\"Spike Ball\"", x, edge);
            }
        }
    }
    if (r.landingSpikes) {
        for (size_t k = 0; k + 1 < c.chamberX.size(); ++k) {
            size_t low = at(c.chamberX[k]);
            for (size_t i = low; i <= at(c.chamberX[k + 1]); ++i)
                if (c.floor[i] < c.floor[low]) low = i;
            t += object("\"Spike Ball\"", c.x(low), c.floor[low] + 0.22f);
        }
    }
    for (float px : c.pitX) t += object("\"Black Hole\"", px, settle(px, height(c.floor, px) + 0.3f, 0.3f, 1));
    t += object("Exit", r.length - 1.5f, c.floor[at(r.length - 1.5f)] + 0.3f);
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
        const std::string text = levelText(r);
        // A recipe must make a level the game can load: the same bounds as its loader.
        QuibLevel level;
        std::string error;
        if (!parseLevelText(text, level, error) || !(error = level.limitProblem()).empty()) {
            fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            status = 1;
            continue;
        }
        if (!Qor::writeFileAtomic(path, text)) {
            fprintf(stderr, "%s: cannot be written\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
