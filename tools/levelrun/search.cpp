#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <queue>
#include <set>
#include <vector>

#include "levelrun.h"
#include "measure.h"
#include "parallel.h"
#include "player.h"

namespace levelrun {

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

// What the search keeps of a played candidate; plain data, so that a worker
// process can hand it back.
struct Outcome {
    float score = 0;
    int playState = 0;
    int grappleState = 0;
    int coinsLeft = 0;
    float x = 0, y = 0;
};

struct Candidate {
    std::string steps;
    Outcome outcome;
};

// Winners met after the first one are collected for this many more steps, or
// until there are this many of them.
constexpr int kExtraSteps = 6;
constexpr int kMostWinners = 24;
// The jittered copies that rank winners: seeds of their own, so that the
// search does not fit the copies the tolerance is measured with.
constexpr int kRankCopies = 50;
constexpr unsigned kRankSeed = 50000;

class Search {
public:
    Search(const QuibLevel& level, int workers) : level_(level), grid_(level), workers_(workers) {
        for (const QuibObject& o : level.objects) {
            if (o.type == 2) coins_.push_back({V2(o.x, o.y), grid_.distancesTo(V2(o.x, o.y))});
            if (o.type == 1 && exit_.empty()) exit_ = grid_.distancesTo(V2(o.x, o.y));
        }
    }

    Outcome evaluate(const std::string& steps) const {
        const RunResult r = playRun(level_, steps);
        Outcome o{0, r.playState, r.grappleState, r.coinsLeft, r.position.x, r.position.y};
        if (r.playState == Player::WON) {
            o.score = 1e9f;
        } else if (r.playState == Player::DEAD) {
            o.score = -1e9f;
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
            o.score = -(r.coinsLeft * 200.f + d) + r.health * 2;
        }
        return o;
    }

    std::vector<Candidate> evaluateAll(const std::vector<std::string>& steps) const {
        std::vector<Outcome> outcomes(steps.size());
        parallelFor(static_cast<int>(steps.size()), workers_, sizeof(Outcome), outcomes.data(),
                    [&](int i, void* slot) { *static_cast<Outcome*>(slot) = evaluate(steps[i]); });
        std::vector<Candidate> out;
        for (size_t i = 0; i < steps.size(); ++i) out.push_back({steps[i], outcomes[i]});
        return out;
    }

    // Beam search; returns the most jitter-proof winner found, or an empty
    // string. The search starts from the prefixes of an earlier run as well as
    // from nothing, so a run that a small change to the level broke is mended
    // from where it still goes the right way.
    std::string run(int width, int depth, const std::string& earlier) const {
        std::vector<std::string> starts = {""};
        for (size_t n = 5; n < earlier.size(); n += 5) starts.push_back(earlier.substr(0, n));
        if (!earlier.empty()) starts.push_back(earlier);
        std::vector<std::string> winners;
        std::vector<Candidate> next;
        for (Candidate& c : evaluateAll(starts)) {
            if (c.outcome.playState == Player::WON) winners.push_back(c.steps);
            if (c.outcome.playState == Player::PLAYING) next.push_back(std::move(c));
        }
        int stopAt = winners.empty() ? depth : std::min(depth, kExtraSteps);
        std::vector<Candidate> beam = select(next, width);
        for (int level = 0; level < stopAt && !beam.empty() && (int)winners.size() < kMostWinners; ++level) {
            std::vector<std::string> steps;
            for (const Candidate& b : beam)
                for (int k = 0; k < kStepKinds; ++k) steps.push_back(b.steps + char('0' + k));
            next.clear();
            for (Candidate& c : evaluateAll(steps)) {
                if (c.outcome.playState == Player::WON) winners.push_back(c.steps);
                if (c.outcome.playState == Player::PLAYING) next.push_back(std::move(c));
            }
            if (!winners.empty() && stopAt == depth) stopAt = std::min(depth, level + 1 + kExtraSteps);
            beam = select(next, width);
        }
        if (winners.empty()) return "";
        const std::string best = holdLonger(mostTolerant(winners));
        // A run that still wins is kept unless the new one is more jitter-proof.
        const bool earlierWins = std::find(winners.begin(), winners.end(), earlier) != winners.end();
        return earlierWins && rank(best) <= rank(earlier) ? earlier : best;
    }

    // The best candidates, one per place, beam state and coins left.
    static std::vector<Candidate> select(std::vector<Candidate>& all, int width) {
        std::sort(all.begin(), all.end(),
                  [](const Candidate& a, const Candidate& b) { return a.outcome.score > b.outcome.score; });
        std::vector<Candidate> beam;
        std::set<std::string> places;
        for (Candidate& c : all) {
            if ((int)beam.size() >= width) break;
            char key[64];
            snprintf(key, sizeof key, "%d,%d,%d,%d", (int)std::floor(c.outcome.x / 0.4f),
                     (int)std::floor(c.outcome.y / 0.4f), c.outcome.grappleState, c.outcome.coinsLeft);
            if (places.insert(key).second) beam.push_back(std::move(c));
        }
        return beam;
    }

private:
    // Jittered copies of the run that win; -1 when the run itself does not.
    // Each run is ranked once: the choice of the winner, the merging of held
    // keys and the comparison with the earlier run ask again for the same runs.
    int rank(const std::string& steps) const {
        auto known = ranks_.find(steps);
        if (known != ranks_.end()) return known->second;
        const int wins = playRun(level_, steps).playState != Player::WON
                             ? -1
                             : jitteredWins(level_, runKeys(steps), kRankSeed, kRankCopies, workers_);
        ranks_[steps] = wins;
        return wins;
    }

    static int keyChanges(const std::string& steps) {
        const std::vector<uint8_t> keys = runKeys(steps);
        int changes = 0;
        for (size_t i = 1; i < keys.size(); ++i) changes += keys[i] != keys[i - 1];
        return changes;
    }

    // The winner most of whose copies win; then the one with fewer key
    // changes, then the shorter.
    std::string mostTolerant(const std::vector<std::string>& winners) const {
        std::string best;
        int bestWins = -1;
        for (const std::string& w : winners) {
            const int wins = rank(w);
            const bool better = wins > bestWins ||
                                (wins == bestWins && (keyChanges(w) < keyChanges(best) ||
                                                      (keyChanges(w) == keyChanges(best) && w.size() < best.size())));
            if (better) {
                best = w;
                bestWins = wins;
            }
        }
        return best;
    }

    // What a step keeps holding after its first tick: a tap lets go.
    static char held(char step) {
        switch (step) {
            case '1':
                return '0';
            case '8':
                return '2';
            case '9':
                return '3';
            default:
                return step;
        }
    }

    // Each step in turn becomes the held part of the step before it, as long
    // as the run wins as often; a player holds a key rather than tapping it.
    std::string holdLonger(std::string steps) const {
        int wins = rank(steps);
        for (size_t i = 1; i < steps.size(); ++i) {
            std::string merged = steps;
            merged[i] = held(steps[i - 1]);
            if (merged[i] == steps[i]) continue;
            const int w = rank(merged);
            if (w >= wins) {
                steps = merged;
                wins = w;
            }
        }
        return steps;
    }

    const QuibLevel& level_;
    Grid grid_;
    int workers_;
    mutable std::map<std::string, int> ranks_;
    std::vector<std::pair<V2, std::vector<float>>> coins_;
    std::vector<float> exit_;
};

}  // namespace

std::string findWinningRun(const QuibLevel& level, const SearchLimits& limits, const std::string& earlier) {
    return Search(level, limits.workers).run(limits.width, limits.depth, earlier);
}

}  // namespace levelrun
