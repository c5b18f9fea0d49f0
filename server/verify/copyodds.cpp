#include "copyodds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

// What a copy makes of its source, as a few models, each as likely: the
// copy's steps agree exactly, by a tick or not, and leave out di - 1 changes
// of the held run and dj - 1 of the upload with a prior each. Any model whose
// outcomes sum to one and whose priors sum to at most one keeps the bound;
// these favour the edits a copier makes. Each model's steps sum to its
// `carryOn`, the rest being the alignment's end, so the priors of all its
// alignments sum to one.
struct CopyOdds::Model {
    double exact, byOne, miss;
    double carryOn;
    double same;                // di = dj = 1
    double movedPress;          // di = dj = 2: a press moved, left out of both
    double tapAddedOrDropped;   // (1, 3) and (3, 1), each
    double oneAddedOrDropped;   // (1, 2) and (2, 1), each
    double twoMoved;            // (3, 3)
    double rest(int skipping) const {
        return (carryOn - same - movedPress - 2 * tapAddedOrDropped - 2 * oneAddedOrDropped - twoMoved) /
               (skipping * skipping - 7);
    }
};
namespace {

const CopyOdds::Model MODELS[] = {
    // Renamed, re-seeded, shifted whole, an ending changed: nearly every step exact.
    {0.97, 0.02, 0.01, 0.97, 0.95, 0.01, 0.002, 0.002, 0.002},
    // An edit now and then, in stretches of six changes or more.
    {0.97, 0.02, 0.01, 0.97, 0.83, 0.07, 0.02, 0.005, 0.01},
    // An edit in every stretch of four or five changes.
    {0.97, 0.02, 0.01, 0.97, 0.69, 0.17, 0.03, 0.01, 0.02},
    // An edit in every stretch of three.
    {0.97, 0.02, 0.01, 0.97, 0.54, 0.27, 0.05, 0.01, 0.03},
    // A press moved in every stretch of two.
    {0.97, 0.02, 0.01, 0.97, 0.29, 0.53, 0.03, 0.01, 0.06},
    // A tap added in every stretch of two to four.
    {0.97, 0.02, 0.01, 0.97, 0.45, 0.02, 0.22, 0.02, 0.01},
};
constexpr int MODEL_COUNT = sizeof MODELS / sizeof MODELS[0];

constexpr int SKIP = CopyOdds::MOST_SKIPPED + 1;  // the most changes a step spans
const double NONE = -std::numeric_limits<double>::infinity();

double stepPrior(const CopyOdds::Model& m, int di, int dj) {
    if (di == 1 && dj == 1) return m.same;
    if (di == 2 && dj == 2) return m.movedPress;
    if ((di == 1 && dj == 3) || (di == 3 && dj == 1)) return m.tapAddedOrDropped;
    if ((di == 1 && dj == 2) || (di == 2 && dj == 1)) return m.oneAddedOrDropped;
    if (di == 3 && dj == 3) return m.twoMoved;
    return m.rest(SKIP);
}

// The log of a step's likelihood ratio times its prior, for each model, step,
// rate and outcome (exact, by one, other), worked out once: the alignment
// weighs every step of every pair of runs compared.
constexpr int OUTCOMES = 3;
constexpr int SHORT_TICKS = 4096;  // intervals up to this find their rate in a table
struct StepScores {
    std::vector<double> score;
    std::vector<uint8_t> rateOfTicks;  // index into the rates of each interval up to SHORT_TICKS
    size_t rateCount;
    explicit StepScores(const LevelRates& table) : rateCount(table.rates().size()) {
        const std::vector<CopyOdds::Rate>& tableRates = table.rates();
        const size_t rates = tableRates.size();
        score.resize(MODEL_COUNT * SKIP * SKIP * rates * OUTCOMES);
        for (int mi = 0; mi < MODEL_COUNT; ++mi)
            for (int di = 1; di <= SKIP; ++di)
                for (int dj = 1; dj <= SKIP; ++dj)
                    for (size_t r = 0; r < rates; ++r) {
                        const CopyOdds::Model& m = MODELS[mi];
                        const CopyOdds::Rate& rate = tableRates[r];
                        const double prior = stepPrior(m, di, dj);
                        // Rates of agreeing exactly or by one that leave no room for
                        // a miss tell nothing by one (it counts as a miss below).
                        const double missRate = 1 - rate.exact - rate.byOne;
                        double ratios[OUTCOMES] = {m.exact / rate.exact, m.byOne / rate.byOne,
                                                   missRate > 0 ? m.miss / missRate : HUGE_VAL};
                        // The ratios fall from exact to by one to other, so
                        // that a table no lower than the true chances of
                        // agreeing exactly and within a tick keeps each
                        // ratio's mean at most one. Where they would not,
                        // outcomes are told apart less: by one counts as
                        // other, or nothing is told.
                        if (ratios[1] < ratios[2])
                            ratios[1] = ratios[2] = (m.byOne + m.miss) / (1 - rate.exact);
                        if (ratios[0] < ratios[1]) ratios[0] = ratios[1] = ratios[2] = 1;
                        for (int o = 0; o < OUTCOMES; ++o)
                            score[at(mi, di, dj, r, o)] = prior > 0 ? std::log(ratios[o] * prior) : NONE;
                    }
        for (int t = 0; t < SHORT_TICKS; ++t) rateOfTicks.push_back(static_cast<uint8_t>(LevelRates::bucketOf(t)));
        // Each step's score under the model that scores it most, and the
        // most any model's end adds: an alignment scored so is scored no
        // lower than by any model, and the best of them no lower than any
        // model's best. And the most a step back over di changes of the held
        // run, its interval of rate r, adds however far back in the upload
        // and whatever the outcome (at least nothing): at di * rates + r.
        const size_t perModel = score.size() / MODEL_COUNT;
        most.assign(perModel, NONE);
        for (int mi = 0; mi < MODEL_COUNT; ++mi) {
            for (size_t k = 0; k < perModel; ++k)
                most[k] = std::max(most[k], score[static_cast<size_t>(mi) * perModel + k]);
            mostEnd = std::max(mostEnd, std::log(1 - MODELS[mi].carryOn));
        }
        mostBack.assign((SKIP + 1) * rates, 0);
        for (int di = 1; di <= SKIP; ++di)
            for (size_t r = 0; r < rates; ++r)
                for (int dj = 1; dj <= SKIP; ++dj)
                    for (int o = 0; o < OUTCOMES; ++o)
                        mostBack[static_cast<size_t>(di) * rates + r] =
                            std::max(mostBack[static_cast<size_t>(di) * rates + r], most[at(0, di, dj, r, o)]);
    }
    std::vector<double> most;  // as at(0, ...)
    double mostEnd = NONE;
    std::vector<double> mostBack;
    size_t at(int model, int di, int dj, size_t rate, int outcome) const {
        return (((static_cast<size_t>(model) * SKIP + static_cast<size_t>(di - 1)) * SKIP +
                 static_cast<size_t>(dj - 1)) * rateCount + rate) * OUTCOMES + static_cast<size_t>(outcome);
    }
    double of(int model, int di, int dj, int heldTicks, int uploadTicks) const {
        const size_t rate = heldTicks >= 0 && heldTicks < SHORT_TICKS
                                ? rateOfTicks[static_cast<size_t>(heldTicks)]
                                : LevelRates::bucketOf(heldTicks);
        const int off = std::abs(uploadTicks - heldTicks);
        return score[at(model, di, dj, rate, off < 2 ? off : 2)];
    }
};
// Every measured table's scores, worked out once for all; a table of no
// level (a test's own) has its scores worked out in `own`.
const StepScores& stepScores(const LevelRates& rates, std::unique_ptr<StepScores>& own) {
    static const std::vector<StepScores> all = [] {
        std::vector<StepScores> s;
        for (const LevelRates& r : LevelRates::all()) s.emplace_back(r);
        return s;
    }();
    const std::vector<LevelRates>& tables = LevelRates::all();
    if (rates.index() < tables.size() && &tables[rates.index()] == &rates) return all[rates.index()];
    own.reset(new StepScores(rates));
    return *own;
}

}  // namespace

std::vector<CopyOdds::Step> CopyOdds::correspondingSteps(const KeyChanges& held, const KeyChanges& upload) {
    const std::vector<KeyChanges::Change>& a = held.list();
    const std::vector<KeyChanges::Change>& b = upload.list();
    const size_t n = a.size(), m = b.size();
    std::vector<int> common((n + 1) * (m + 1), 0);  // of the suffixes from (i, j)
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i * (m + 1) + j] = a[i].keys == b[j].keys
                                          ? 1 + common[(i + 1) * (m + 1) + j + 1]
                                          : std::max(common[(i + 1) * (m + 1) + j], common[i * (m + 1) + j + 1]);
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i].keys == b[j].keys && common[i * (m + 1) + j] == 1 + common[(i + 1) * (m + 1) + j + 1]) {
            pairs.emplace_back(i++, j++);
        } else if (common[(i + 1) * (m + 1) + j] >= common[i * (m + 1) + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    std::vector<Step> out;
    for (size_t k = 0; k < pairs.size(); ++k)
        for (size_t back = 1; back <= k && back <= static_cast<size_t>(MOST_SKIPPED) + 1; ++back) {
            const auto& p = pairs[k - back];
            const int di = static_cast<int>(pairs[k].first - p.first), dj = static_cast<int>(pairs[k].second - p.second);
            if (di > MOST_SKIPPED + 1 || dj > MOST_SKIPPED + 1) break;
            out.push_back({di, dj, a[pairs[k].first].tick - a[p.first].tick, b[pairs[k].second].tick - b[p.second].tick});
        }
    return out;
}

double CopyOdds::mostEvidence(int heldChanges, int uploadChanges, const LevelRates& rates) {
    // The start and the end add less than nothing; every step at most the most any step adds.
    std::unique_ptr<StepScores> own;
    const std::vector<double>& all = stepScores(rates, own).score;
    const double step = std::max(0.0, *std::max_element(all.begin(), all.end()));
    return std::max(0, std::min(heldChanges, uploadChanges) - 1) * step;
}

double CopyOdds::needed(size_t compared) {
    return std::log(UPLOADS_EVER * static_cast<double>(std::max<size_t>(compared, 1)) / BOUND);
}

CopyOdds::Judgement CopyOdds::judge(const KeyChanges& held, const KeyChanges& upload, const LevelRates& rates,
                                    std::vector<Step>* steps) {
    // The best of the models, less the log of their count (each has that prior).
    Judgement out;
    bool first = true;
    std::vector<Step> mine;
    for (int m = 0; m < MODEL_COUNT; ++m) {
        const Judgement j = judgeBy(m, held, upload, rates, steps ? &mine : nullptr);
        if (first || j.evidence - std::log(MODEL_COUNT) > out.evidence) {
            first = false;
            out = j;
            out.evidence = std::max(0.0, j.evidence - std::log(MODEL_COUNT));
            if (steps) *steps = mine;
        }
    }
    return out;
}

CopyOdds::Judgement CopyOdds::judgeBy(int model, const KeyChanges& held, const KeyChanges& upload,
                                      const LevelRates& rates, std::vector<Step>* steps) {
    std::unique_ptr<StepScores> own;
    const StepScores& scores = stepScores(rates, own);
    const std::vector<KeyChanges::Change>& a = held.list();
    const std::vector<KeyChanges::Change>& b = upload.list();
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    Judgement out;
    if (n == 0 || m == 0) return out;
    // A copy keeps near the diagonal: each tap added or dropped moves it by
    // two, which the difference of the runs' counts allows for. No alignment
    // leaves out more than MOST_SKIPPED changes a step, so it drifts from the
    // diagonal by at most that many times the shorter run's changes: the band
    // bounds the work also for a run of very many changes against a short one.
    const int band = 8 + std::min(std::abs(n - m), MOST_SKIPPED * std::min(n, m));
    // Where an alignment starts: a copy starts where its source does, or a
    // few changes on; the prior halves with each change of either left out
    // (it sums to one over all pairs).
    const double halve = std::log(2.0);
    // Rows of scores, SKIP + 1 of them in turn; with `steps`, every row and
    // where each best came from.
    const bool trace = steps != nullptr;
    const int rows = trace ? n : SKIP + 1;
    std::vector<double> best(static_cast<size_t>(rows) * m, NONE);
    std::vector<int> from(trace ? static_cast<size_t>(n) * m : 0, -1);
    double top = NONE;
    int64_t topAt = -1;
    for (int i = 0; i < n; ++i) {
        double* row = &best[static_cast<size_t>(i % rows) * m];
        std::fill(row, row + m, NONE);
        const int jLo = std::max(0, i - band), jHi = std::min(m - 1, i + band);
        for (int j = jLo; j <= jHi; ++j) {
            if (a[i].keys != b[j].keys) continue;
            double s = -halve * (i + j + 2);
            int came = -1;
            for (int di = 1; di <= SKIP && di <= i; ++di) {
                const double* prev = &best[static_cast<size_t>((i - di) % rows) * m];
                for (int dj = 1; dj <= SKIP && dj <= j; ++dj) {
                    const double p = prev[j - dj];
                    if (p == NONE) continue;
                    const double c =
                        p + scores.of(model, di, dj, a[i].tick - a[i - di].tick, b[j].tick - b[j - dj].tick);
                    if (c > s) {
                        s = c;
                        came = (i - di) * m + (j - dj);
                    }
                }
            }
            row[j] = s;
            if (trace) from[static_cast<size_t>(i) * m + j] = came;
            if (s > top) {
                top = s;
                topAt = static_cast<int64_t>(i) * m + j;
            }
        }
    }
    if (topAt < 0) return out;
    out.evidence = top + std::log(1 - MODELS[model].carryOn);
    // The counts of the best alignment need its steps: walked back when traced.
    if (trace) {
        std::vector<Step> back;
        for (int at = static_cast<int>(topAt); from[static_cast<size_t>(at)] >= 0; at = from[static_cast<size_t>(at)]) {
            const int i = at / m, j = at % m, pi = from[static_cast<size_t>(at)] / m,
                      pj = from[static_cast<size_t>(at)] % m;
            back.push_back({i - pi, j - pj, a[i].tick - a[pi].tick, b[j].tick - b[pj].tick});
        }
        steps->assign(back.rbegin(), back.rend());
        out.steps = static_cast<int>(steps->size());
        for (const Step& s : *steps) {
            const int off = std::abs(s.uploadTicks - s.heldTicks);
            out.exact += off == 0;
            out.byOne += off == 1;
        }
    }
    return out;
}

double CopyOdds::evidenceBound(const KeyChanges& held, const KeyChanges& upload, const LevelRates& levelRates,
                               double below) {
    std::unique_ptr<StepScores> own;
    const StepScores& steps = stepScores(levelRates, own);
    const std::vector<KeyChanges::Change>& a = held.list();
    const std::vector<KeyChanges::Change>& b = upload.list();
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (n == 0 || m == 0) return 0;
    // As judge works it out, in the same order: the same sums round alike.
    auto evidenceOf = [&](double alignment) {
        return std::max(0.0, alignment + steps.mostEnd - std::log(MODEL_COUNT));
    };
    const int rows = SKIP + 1;
    // The held run's intervals ending at each change and their rates, once;
    // and after[i], the most that steps ending at the changes after i add
    // (each change ends one step of an alignment at most).
    std::vector<int> heldTicks(static_cast<size_t>(n) * rows, 0);
    std::vector<size_t> rate(static_cast<size_t>(n) * rows, 0);
    std::vector<double> after(static_cast<size_t>(n), 0);
    double later = 0;
    for (int i = n - 1; i >= 0; --i) {
        after[static_cast<size_t>(i)] = later;
        double here = 0;
        for (int di = 1; di <= SKIP && di <= i; ++di) {
            const int t = a[i].tick - a[i - di].tick;
            const size_t r = t >= 0 && t < SHORT_TICKS ? steps.rateOfTicks[static_cast<size_t>(t)]
                                                       : LevelRates::bucketOf(t);
            heldTicks[static_cast<size_t>(i) * rows + static_cast<size_t>(di)] = t;
            rate[static_cast<size_t>(i) * rows + static_cast<size_t>(di)] = r;
            here = std::max(here, steps.mostBack[static_cast<size_t>(di) * steps.rateCount + r]);
        }
        later += here;
    }
    // judgeBy's alignment, its band and start alike, each step by its most:
    // every model's best alignment is one of these, scored no higher.
    const int band = 8 + std::min(std::abs(n - m), MOST_SKIPPED * std::min(n, m));
    const double halve = std::log(2.0);
    std::vector<double> best(static_cast<size_t>(rows) * m, NONE);
    double rowTop[SKIP + 1];
    std::fill(rowTop, rowTop + rows, NONE);
    double top = NONE;
    for (int i = 0; i < n; ++i) {
        double* row = &best[static_cast<size_t>(i % rows) * m];
        std::fill(row, row + m, NONE);
        const int* ticks = &heldTicks[static_cast<size_t>(i) * rows];
        const size_t* rates = &rate[static_cast<size_t>(i) * rows];
        double thisRow = NONE;
        const int jLo = std::max(0, i - band), jHi = std::min(m - 1, i + band);
        for (int j = jLo; j <= jHi; ++j) {
            if (a[i].keys != b[j].keys) continue;
            double s = -halve * (i + j + 2);
            for (int di = 1; di <= SKIP && di <= i; ++di) {
                const double* prev = &best[static_cast<size_t>((i - di) % rows) * m];
                for (int dj = 1; dj <= SKIP && dj <= j; ++dj) {
                    const double p = prev[j - dj];
                    if (p == NONE) continue;
                    const int off = std::abs(b[j].tick - b[j - dj].tick - ticks[di]);
                    const double c = p + steps.most[steps.at(0, di, dj, rates[di], off < 2 ? off : 2)];
                    if (c > s) s = c;
                }
            }
            row[j] = s;
            thisRow = std::max(thisRow, s);
        }
        rowTop[i % rows] = thisRow;
        top = std::max(top, thisRow);
        if (below == NONE || i + 1 == n) continue;
        // Any alignment still to end goes on from one of the last SKIP rows
        // or starts after this one, and adds at most `after` from here.
        double from = -halve * (i + 3);
        for (int r = 0; r < rows; ++r)
            if (r != (i + 1) % rows) from = std::max(from, rowTop[r]);
        const double most1 = evidenceOf(std::max(top, from + after[static_cast<size_t>(i)]));
        if (most1 < below) return most1;
    }
    return top == NONE ? 0 : evidenceOf(top);
}
