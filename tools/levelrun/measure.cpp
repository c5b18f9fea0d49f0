#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "game.h"
#include "parallel.h"
#include "player.h"

namespace levelrun {

namespace {

float median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string format(const char* f, double a) {
    char buf[64];
    snprintf(buf, sizeof buf, f, a);
    return buf;
}

}  // namespace

std::vector<uint8_t> jitteredKeys(const std::vector<uint8_t>& keys, unsigned seed) {
    struct Change {
        int tick;
        uint8_t keys;
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> shift(-kMaxShift, kMaxShift);
    std::vector<Change> changes;
    uint8_t held = 0;
    int last = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == held) continue;
        held = keys[i];
        // A change keeps its place in the sequence: a tap that a shift would
        // swallow (its release landing on or before its press) still lasts a tick.
        last = std::max(last + 1, static_cast<int>(i) + shift(random));
        changes.push_back({last, held});
    }
    std::vector<uint8_t> out(keys.size() + kMaxShift + 60, 0);
    held = 0;
    size_t next = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        while (next < changes.size() && changes[next].tick <= static_cast<int>(i)) held = changes[next++].keys;
        out[i] = held;
    }
    return out;
}

int jitteredWins(const QuibLevel& level, const std::vector<uint8_t>& keys, unsigned firstSeed, int copies,
                 int workers) {
    std::vector<char> won(copies, 0);
    parallelFor(copies, workers, sizeof(char), won.data(), [&](int copy, void* slot) {
        *static_cast<char*>(slot) = playKeys(level, jitteredKeys(keys, firstSeed + copy)).playState == Player::WON;
    });
    return static_cast<int>(std::count(won.begin(), won.end(), 1));
}

Measure measureLevel(const Source& s, const std::string& steps, int workers) {
    Measure m;
    m.tier = s.tier;
    m.name = s.name;
    for (const QuibPolygon& p : s.level.polygons) m.vertices += static_cast<int>(p.vertices.size());
    m.objects = static_cast<int>(s.level.objects.size());
    const std::vector<uint8_t> keys = runKeys(steps);
    const RunResult r = playKeys(s.level, keys);
    m.wins = r.playState == Player::WON;
    m.seconds = ticksToMs(r.timedTicks) / 1000.0f;
    m.attachments = r.attachments;
    m.tolerance = static_cast<float>(jitteredWins(s.level, keys, kToleranceSeed, kToleranceCopies, workers)) /
                  kToleranceCopies;
    return m;
}

std::string measureTable(const std::vector<Measure>& rows) {
    std::string out =
        "| Tier | Level | Vertices | Objects | Winning time (s) | Beam attachments | Tolerance |\n"
        "|---|---|---:|---:|---:|---:|---:|\n";
    for (const Measure& m : rows) {
        out += "| " + m.tier + " | " + m.name + " | " + std::to_string(m.vertices) + " | " +
               std::to_string(m.objects) + " | " + (m.wins ? format("%.2f", m.seconds) : "no win") + " | " +
               std::to_string(m.attachments) + " | " + format("%.2f", m.tolerance) + " |\n";
    }
    out += "\n| Tier | Levels | Median tolerance | Median winning time (s) | Aims |\n|---|---:|---:|---:|---|\n";
    std::vector<std::string> tiers;
    for (const Measure& m : rows)
        if (std::find(tiers.begin(), tiers.end(), m.tier) == tiers.end()) tiers.push_back(m.tier);
    float prevTolerance = 2, prevTime = -1;
    for (size_t t = 0; t < tiers.size(); ++t) {
        std::vector<float> tolerance, time;
        std::vector<std::string> missed;
        int levels = 0;
        for (const Measure& m : rows) {
            if (m.tier != tiers[t]) continue;
            ++levels;
            tolerance.push_back(m.tolerance);
            time.push_back(m.seconds);
            if (!m.wins) missed.push_back(m.name + " is not won");
            if (t == 0 && m.tolerance < 0.8f) missed.push_back(m.name + " tolerance below 0.8");
            if (t >= 3 && m.attachments < 8) missed.push_back(m.name + " fewer than 8 attachments");
            if (t >= 3 && m.seconds < 40) missed.push_back(m.name + " shorter than 40 s");
            if (t >= 3 && m.vertices < 200) missed.push_back(m.name + " fewer than 200 vertices");
        }
        const float mt = median(tolerance), ms = median(time);
        if (t > 0 && levels < 6) missed.push_back("fewer than 6 levels");
        if (t > 0 && !(mt < prevTolerance)) missed.push_back("median tolerance not below the tier before");
        if (t > 0 && !(ms > prevTime)) missed.push_back("median time not above the tier before");
        prevTolerance = mt;
        prevTime = ms;
        std::string aims = missed.empty() ? "met" : "";
        for (size_t i = 0; i < missed.size(); ++i) aims += (i ? "; " : "") + missed[i];
        out += "| " + tiers[t] + " | " + std::to_string(levels) + " | " + format("%.2f", mt) + " | " +
               format("%.2f", ms) + " | " + aims + " |\n";
    }
    return out;
}

}  // namespace levelrun
