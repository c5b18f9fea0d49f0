// The search that finds the winning runs of winning_runs.txt. It is not part of
// the test run (a search takes minutes); run it by hand after changing a level
// or the ship's physics, preferably from a build without sanitizers:
//
//   WRITE_RUNS=1 levels_tests --gtest_also_run_disabled_tests --gtest_filter='*FindWinningRuns*'
//
// A recorded run that still wins is kept; the other levels are searched. It
// prints one line per level, "Tier/Name", a tab and the steps, and with
// WRITE_RUNS set rewrites winning_runs.txt with them. LEVEL=<part of
// "Tier/Name"> limits it to matching levels; WIDTH and DEPTH set the beam width
// (40) and the longest run in steps (220). A level it cannot win is named on
// standard error: widen the beam, or make the level fairer.
//
// A beam search over runs of steps: every candidate is played from the start
// again, scored by the coins it left and its distance along the cave (a grid
// flood fill around the rock) to the nearest coin, or to the exit once the
// coins are taken, and the best few, one per place and beam state, go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <queue>
#include <set>

#include "level_sources.h"

using namespace levelsrc;

namespace {

using V2 = Qor::Vector2<float>;

float segmentDistance(const V2& p, const V2& a, const V2& b) {
    V2 e = b - a;
    float l2 = e.x * e.x + e.y * e.y;
    float t = l2 > 0 ? ((p.x - a.x) * e.x + (p.y - a.y) * e.y) / l2 : 0;
    t = std::max(0.f, std::min(1.f, t));
    return std::hypot(a.x + e.x * t - p.x, a.y + e.y * t - p.y);
}

// Cells of open space wide enough for the ship.
struct Grid {
    float x0 = 0, y0 = 0, size = 0.2f;
    int w = 0, h = 0;
    std::vector<char> open;

    int index(int i, int j) const { return j * w + i; }
    V2 centre(int i, int j) const { return V2(x0 + (i + 0.5f) * size, y0 + (j + 0.5f) * size); }

    explicit Grid(const QuibLevel& level) {
        x0 = level.minX;
        y0 = level.minY;
        w = (int)((level.maxX - level.minX) / size) + 1;
        h = (int)((level.maxY - level.minY) / size) + 1;
        open.assign(w * h, 0);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                V2 p = centre(i, j);
                int containing = 0;
                for (const QuibPolygon& poly : level.polygons)
                    if (poly.pointInside(p)) ++containing;
                if (containing == 0 || containing % 2 == 1) continue;
                float clear = 1e9f;
                for (const QuibPolygon& poly : level.polygons)
                    for (size_t k = 0; k < poly.vertices.size(); ++k)
                        clear = std::min(
                            clear,
                            segmentDistance(
                                p, poly.vertices[(k + poly.vertices.size() - 1) % poly.vertices.size()],
                                poly.vertices[k]));
                open[index(i, j)] = clear >= 0.19f;
            }
    }

    // Path lengths through open cells to the cells around target.
    std::vector<float> distancesTo(const V2& target) const {
        std::vector<float> d(w * h, 1e9f);
        using Entry = std::pair<float, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                V2 p = centre(i, j);
                float dd = std::hypot(p.x - target.x, p.y - target.y);
                if (open[index(i, j)] && dd < 0.35f) {
                    d[index(i, j)] = dd;
                    queue.push({dd, index(i, j)});
                }
            }
        while (!queue.empty()) {
            auto [dist, k] = queue.top();
            queue.pop();
            if (dist > d[k]) continue;
            int i = k % w, j = k / w;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    int ni = i + di, nj = j + dj;
                    if ((!di && !dj) || ni < 0 || nj < 0 || ni >= w || nj >= h || !open[index(ni, nj)])
                        continue;
                    float nd = dist + size * ((di && dj) ? 1.4142f : 1.f);
                    if (nd < d[index(ni, nj)]) {
                        d[index(ni, nj)] = nd;
                        queue.push({nd, index(ni, nj)});
                    }
                }
        }
        return d;
    }

    // The distance at p, from the nearest cell that has one.
    float at(const std::vector<float>& d, const V2& p) const {
        int i = (int)std::floor((p.x - x0) / size), j = (int)std::floor((p.y - y0) / size);
        float best = 1e6f;
        for (int dj = -2; dj <= 2; ++dj)
            for (int di = -2; di <= 2; ++di) {
                int ni = i + di, nj = j + dj;
                if (ni < 0 || nj < 0 || ni >= w || nj >= h || d[index(ni, nj)] >= 1e8f) continue;
                best = std::min(best, d[index(ni, nj)] + size * (std::abs(di) + std::abs(dj)));
            }
        return best;
    }
};

struct Candidate {
    std::string steps;
    RunResult result;
    float score = 0;
};

class Search {
public:
    explicit Search(const QuibLevel& level) : level_(level), grid_(level) {
        for (const QuibObject& o : level.objects) {
            if (o.type == 2) coins_.push_back({V2(o.x, o.y), grid_.distancesTo(V2(o.x, o.y))});
            if (o.type == 1 && exit_.empty()) exit_ = grid_.distancesTo(V2(o.x, o.y));
        }
    }

    Candidate evaluate(const std::string& steps) const {
        Candidate c{steps, playRun(level_, steps), 0};
        const RunResult& r = c.result;
        if (r.playState == Player::WON) {
            c.score = 1e9f;
        } else if (r.playState == Player::DEAD) {
            c.score = -1e9f;
        } else {
            float d = 1e6f;
            if (r.coinsLeft == 0) {
                d = grid_.at(exit_, r.position);
            } else {
                for (const auto& coin : coins_)
                    for (const V2& l : r.coinPositions)
                        if (coin.first.x == l.x && coin.first.y == l.y)
                            d = std::min(d, grid_.at(coin.second, r.position));
            }
            c.score = -(r.coinsLeft * 200.f + d) + r.health * 2;
        }
        return c;
    }

    // Beam search; returns the winning steps, or an empty string.
    std::string run(int width, int depth) const {
        std::vector<Candidate> beam = {evaluate("")};
        for (int level = 0; level < depth; ++level) {
            std::vector<Candidate> next;
            for (const Candidate& b : beam)
                for (int k = 0; k < kStepKinds; ++k) {
                    Candidate c = evaluate(b.steps + char('0' + k));
                    if (c.result.playState == Player::WON) return c.steps;
                    if (c.result.playState == Player::PLAYING) next.push_back(std::move(c));
                }
            std::sort(next.begin(), next.end(),
                      [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
            beam.clear();
            std::set<std::string> places;
            for (Candidate& c : next) {
                if ((int)beam.size() >= width) break;
                char key[64];
                snprintf(key, sizeof key, "%d,%d,%d,%d", (int)std::floor(c.result.position.x / 0.4f),
                         (int)std::floor(c.result.position.y / 0.4f), c.result.grappleState,
                         c.result.coinsLeft);
                if (places.insert(key).second) beam.push_back(std::move(c));
            }
            if (beam.empty()) break;
        }
        return "";
    }

private:
    const QuibLevel& level_;
    Grid grid_;
    std::vector<std::pair<V2, std::vector<float>>> coins_;
    std::vector<float> exit_;
};

}  // namespace

TEST(LevelSolver, DISABLED_FindWinningRuns) {
    QuietSounds quiet;
    setObjectSoundSink(&quiet);
    const char* only = getenv("LEVEL");
    int width = getenv("WIDTH") ? atoi(getenv("WIDTH")) : 40;
    int depth = getenv("DEPTH") ? atoi(getenv("DEPTH")) : 220;
    std::map<std::string, std::string> runs = winningRuns();
    for (const Source& s : allLevels()) {
        if (only && s.id().find(only) == std::string::npos) continue;
        auto old = runs.find(s.id());
        if (old != runs.end() && playRun(s.level, old->second).playState == Player::WON) {
            printf("%s\t%s\n", s.id().c_str(), old->second.c_str());
            continue;
        }
        std::string steps = Search(s.level).run(width, depth);
        if (steps.empty()) {
            fprintf(stderr, "%s: no winning run found\n", s.id().c_str());
            runs.erase(s.id());
        } else {
            printf("%s\t%s\n", s.id().c_str(), steps.c_str());
            runs[s.id()] = steps;
        }
        fflush(stdout);
    }
    setObjectSoundSink(nullptr);
    if (!getenv("WRITE_RUNS")) return;
    // Levels in tier order, each tier's by name; written whole, then renamed
    // over the old file.
    const std::string tmp = kRunsFile + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const Source& s : allLevels()) {
            auto r = runs.find(s.id());
            if (r != runs.end()) out << r->first << '\t' << r->second << '\n';
        }
        ASSERT_TRUE(out.good()) << "cannot write " << tmp;
    }
    ASSERT_EQ(std::rename(tmp.c_str(), kRunsFile.c_str()), 0) << "cannot replace " << kRunsFile;
}
