/*
 * Replays recorded key runs and plays a reaction-limited player on levels, then turns the figures
 * into Markdown. measureLevels works in two passes: the recorded runs are played first, because
 * their times set the tick limits of the player's attempts, which parallelFor then spreads over
 * workers. The rows it returns are what measureTable prints and judges tier by tier. jitteredKeys
 * and jitteredWins stand apart from that path and count how often a run still wins once its key
 * timing is disturbed.
 */
#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "game.h"
#include "lookaheadplanner.h"
#include "parallel.h"
#include "player.h"
#include "reactionplayer.h"
#include "waypoints.h"

namespace levelrun {

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. An even count averages the
// middle pair: {1, 2, 4, 9} gives 3.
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

float seconds(int timedTicks) { return ticksToMs(timedTicks) / 1000.0f; }

// What one of the player's attempts hands back from its worker.
struct Attempt {
    int playState;
    int timedTicks;
};

// The lowest success rate each tier's levels aim at, in tier order; the tiers
// after the last one aim at the last.
const float kLeastSuccess[] = {0.9f, 0.7f, 0.5f, 0.2f};

}  // namespace

// Lists each tick where the key bits differ from the tick before, moves it by its shift, then
// plays the list back into out. Starting last at -1 keeps the first change from landing before
// tick 0. With a press at tick 10 shifted by +2 and its release at 11 shifted by -3, the press
// lands on 12 and the release on max(13, 8) = 13.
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
    // No change lands later than its own tick plus kMaxShift, even when the one before pushes it
    // back, so the whole list fits in out.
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

// A win in 5 s gives 15, raised to 20; 30 s gives 90; 70 s gives 210, cut to 180. Dividing by
// GAME_TICK turns seconds into ticks, rounded down.
int playerTickLimit(const Measure& recorded) {
    const float limit = recorded.wins ? std::min(180.0f, std::max(20.0f, 3 * recorded.seconds)) : 180.0f;
    return static_cast<int>(limit / GAME_TICK);
}

std::vector<Measure> measureLevels(const std::vector<Source>& levels,
                                   const std::map<std::string, std::string>& runs, int playerRuns,
                                   unsigned firstSeed, int workers) {
    std::vector<Measure> rows;
    for (const Source& s : levels) {
        Measure m;
        m.tier = s.tier;
        m.name = s.name;
        for (const QuibPolygon& p : s.level.polygons) m.vertices += static_cast<int>(p.vertices.size());
        m.objects = static_cast<int>(s.level.objects.size());
        auto run = runs.find(s.id());
        const RunResult r = playRun(s.level, run == runs.end() ? std::string() : run->second);
        m.wins = r.playState == Player::WON;
        m.seconds = seconds(r.timedTicks);
        m.attachments = r.attachments;
        m.playerRuns = playerRuns;
        rows.push_back(m);
    }
    // The longest attempts first, so that none is left to run alone at the end.
    std::vector<int> order(levels.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // The tick limit stands in for an attempt's length, which is not known beforehand. It reads
    // wins and seconds, so every row must be filled before this sort.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return playerTickLimit(rows[a]) > playerTickLimit(rows[b]); });
    // Each worker finds the waypoints of a level the first time it plays it.
    std::vector<std::unique_ptr<Waypoints>> waypoints(levels.size());
    std::vector<Attempt> attempts(levels.size() * playerRuns);
    parallelFor(static_cast<int>(attempts.size()), workers, sizeof(Attempt), attempts.data(),
                [&](int job, void* slot) {
                    // Jobs come in blocks of playerRuns, one block per level: with 40 runs, job 85
                    // plays level order[2] with seed firstSeed + 5.
                    const int l = order[job / playerRuns];
                    const unsigned seed = firstSeed + job % playerRuns;
                    // In a forked worker this fills the worker's own copy of the vector; of the
                    // results, only the Attempt slot gets back to the caller.
                    if (!waypoints[l]) waypoints[l].reset(new Waypoints(levels[l].level));
                    LookaheadPlanner planner(*waypoints[l], seed);
                    const ReactionResult r =
                        playReactionLimited(levels[l].level, planner, seed, playerTickLimit(rows[l]));
                    *static_cast<Attempt*>(slot) = Attempt{r.playState, r.timedTicks};
                    const char* const outcome[] = {"time out", "dead", "won"};
                    // Workers end with _exit, which flushes no stdio buffers, so progress goes to
                    // stderr; text still buffered for stdout would be lost.
                    fprintf(stderr, "%s, seed %u: %s at %.2f s, %d attachments\n", levels[l].id().c_str(), seed,
                            outcome[r.playState % 3], seconds(r.timedTicks), r.attachments);
                });
    std::vector<std::vector<float>> wins(rows.size());
    for (size_t job = 0; job < attempts.size(); ++job)
        if (attempts[job].playState == Player::WON)
            wins[order[job / playerRuns]].push_back(seconds(attempts[job].timedTicks));
    for (size_t l = 0; l < rows.size(); ++l) {
        rows[l].playerWins = static_cast<int>(wins[l].size());
        // Stays 0 for a level the player never won; measureTable looks at playerWins to print a
        // dash instead.
        rows[l].playerSeconds = median(wins[l]);
    }
    return rows;
}

std::string measureTable(const std::vector<Measure>& rows, const std::vector<std::string>& ladder) {
    std::string out =
        "| Tier | Level | Vertices | Objects | Recorded time (s) | Beam attachments | Player's success | "
        "Player's "
        "median time (s) |\n"
        "|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (const Measure& m : rows) {
        out += "| " + m.tier + " | " + m.name + " | " + std::to_string(m.vertices) + " | " +
               std::to_string(m.objects) + " | " + (m.wins ? format("%.2f", m.seconds) : "no win") + " | " +
               std::to_string(m.attachments) + " | " + format("%.2f", m.success()) + " | " +
               (m.playerWins ? format("%.2f", m.playerSeconds) : "-") + " |\n";
    }
    out +=
        "\n| Tier | Levels | Median success | Median player's time (s) | Median recorded time (s) | Median "
        "attachments | Aims |\n|---|---:|---:|---:|---:|---:|---|\n";
    // Tiers are kept in the order they first turn up in rows, so the comparison below needs rows
    // that follow the ladder.
    std::vector<std::string> tiers;
    for (const Measure& m : rows)
        if (std::find(tiers.begin(), tiers.end(), m.tier) == tiers.end()) tiers.push_back(m.tier);
    float prevSuccess = 2, prevPlayerTime = -1, prevTime = -1, prevAttachments = -1;
    size_t prevRung = 0;
    for (size_t t = 0; t < tiers.size(); ++t) {
        std::vector<float> success, playerTime, time, attachments;
        std::vector<std::string> missed;
        const size_t rung = static_cast<size_t>(std::find(ladder.begin(), ladder.end(), tiers[t]) - ladder.begin());
        // The min keeps the index inside the table: rung 5 becomes 3, an aim of 0.2.
        const float least = kLeastSuccess[std::min(rung, sizeof kLeastSuccess / sizeof *kLeastSuccess - 1)];
        int levels = 0;
        for (const Measure& m : rows) {
            if (m.tier != tiers[t]) continue;
            ++levels;
            success.push_back(m.success());
            if (m.playerWins) playerTime.push_back(m.playerSeconds);
            time.push_back(m.seconds);
            attachments.push_back(static_cast<float>(m.attachments));
            if (!m.wins) missed.push_back(m.name + " is not won by its recorded run");
            // Checked level by level, so one hard level marks the tier even when its median is
            // high. With an aim of 0.7, 28 wins of 40 are enough and 27 are not.
            if (m.success() < least) missed.push_back(m.name + " success below " + format("%.1f", least));
        }
        const float ms = median(success), mp = median(playerTime), mt = median(time),
                    ma = median(attachments);
        // The first tier has nothing to be compared with, so the starting values of the prev
        // variables are never read. Rungs 0 and 2 measured without 1 are not compared either.
        if (t > 0 && rung == prevRung + 1) {
            // Negated so that a tie with the tier before counts as missed.
            if (!(ms < prevSuccess)) missed.push_back("median success not below the tier before");
            if (!(mp > prevPlayerTime)) missed.push_back("median player's time not above the tier before");
            if (!(mt > prevTime)) missed.push_back("median recorded time not above the tier before");
            if (!(ma > prevAttachments)) missed.push_back("median attachments not above the tier before");
            // After a median of 4, 8 still passes and 9 does not.
            if (ma > 2 * prevAttachments)
                missed.push_back("median attachments more than twice the tier before");
        }
        prevRung = rung;
        prevSuccess = ms;
        prevPlayerTime = mp;
        prevTime = mt;
        prevAttachments = ma;
        std::string aims = missed.empty() ? "met" : "";
        for (size_t i = 0; i < missed.size(); ++i) aims += (i ? "; " : "") + missed[i];
        out += "| " + tiers[t] + " | " + std::to_string(levels) + " | " + format("%.2f", ms) + " | " +
               format("%.2f", mp) + " | " + format("%.2f", mt) + " | " + format("%.1f", ma) + " | " + aims +
               " |\n";
    }
    return out;
}

}  // namespace levelrun
