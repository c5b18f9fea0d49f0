/*
 * Turns runs written as step digits into keys per tick, plays them on a level through LiveRun, and
 * reads and writes the text that levels and runs are kept in. A level's text is parsed, compiled
 * to bytes in memory and loaded from those, and a whole tree is gathered tier by tier with
 * failures collected beside the levels that load. Runs are kept in a map from level id to steps,
 * which ties the runs file to the loaded levels.
 */
#include "levelrun.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "atomicfile.h"
#include "game.h"
#include "levelorderer.h"
#include "leveltext.h"
#include "liverun.h"
#include "memoryreadfile.h"
#include "player.h"

namespace levelrun {

// Fire is down on tick 0 alone, without the turn, and up for the other 14, so "11" gives two
// separate presses, on ticks 0 and 15. Unknown characters count as hands off.
uint8_t stepKeys(char step, int tick) {
    using namespace keybits;
    switch (step) {
        case '1':
            return tick == 0 ? F : 0;  // fire or let go
        case '2':
            return L;  // turn, or swing left
        case '3':
            return R;  // turn, or swing right
        case '4':
            return U;  // thrust, or reel in
        case '5':
            return D;  // reel out
        case '6':
            return U | L;
        case '7':
            return U | R;
        case '8':
            return tick == 0 ? F : L;  // fire, then swing left
        case '9':
            return tick == 0 ? F : R;  // fire, then swing right
        default:
            return 0;  // '0': hands off
    }
}

namespace {
// The steps that tap fire, and the step each holds after its tap.
const char kTaps[] = "189";
// Paired with kTaps by position, so both must change together: '8' at index 1 gives '2', and
// withFire goes back the same way.
const char kAfterTap[] = "023";
}  // namespace

char withoutFire(char step) {
    // strchr also finds the terminator when asked for a zero character, so zero is kept out of the
    // search and comes back as it is.
    const char* tap = step ? strchr(kTaps, step) : nullptr;
    return tap ? kAfterTap[tap - kTaps] : step;
}

char withFire(char step) {
    const char* held = step ? strchr(kAfterTap, step) : nullptr;
    return held ? kTaps[held - kAfterTap] : step;
}

// "80" gives 30 entries: fire on tick 0, left on 1 to 14, then nothing.
std::vector<uint8_t> runKeys(const std::string& steps) {
    std::vector<uint8_t> keys;
    keys.reserve(steps.size() * kStepTicks);
    for (char step : steps)
        for (int t = 0; t < kStepTicks; ++t) keys.push_back(stepKeys(step, t));
    return keys;
}

namespace {

void takeState(const LiveRun& run, RunResult& r) {
    const Player& ship = run.ship();
    r.playState = ship.playState;
    r.coinsLeft = run.level().countObjects(2);
    // playKeys fills the same result again and again, so the positions of the state before must go
    // first.
    r.coinPositions.clear();
    for (const QuibObject& o : run.level().objects)
        if (o.type == 2) r.coinPositions.emplace_back(o.x, o.y);
    r.health = ship.health;
    r.grappleState = ship.grappleState;
    r.position = ship.ship.getPos(0);
    r.timedTicks = ship.tickCount;
    r.ticks = run.ticks();
    r.attachments = run.attachments();
}

}  // namespace

RunResult playKeys(const QuibLevel& source, const std::vector<uint8_t>& keys, std::vector<RunResult>* trace,
                   std::vector<uint8_t>* acted) {
    RunResult r;
    LiveRun run(source);
    if (acted) acted->clear();
    for (size_t i = 0; i < keys.size() && run.playing(); ++i) {
        run.step(keys[i]);
        if (acted) acted->push_back(run.ship().actedKeys);
        // An attempt that ends on tick 37 adds states at 15, 30 and 37. Keys that run out in the
        // middle of a step add none for it; that state is in the returned result alone.
        if (trace && (run.ticks() % kStepTicks == 0 || !run.playing())) {
            takeState(run, r);
            trace->push_back(r);
        }
    }
    // Needed even with a trace: it covers empty keys and a run without one.
    takeState(run, r);
    return r;
}

// A file that cannot be opened gives an empty string, the same as an empty file; callers that must
// tell them apart have to check first.
std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool writeTextAtomic(const std::string& path, const std::string& text) { return Qor::writeFileAtomic(path, text); }

bool loadLevelText(const std::string& text, QuibLevel& level, std::string& error) {
    // Parsed into a level of its own, so text that does not parse leaves the caller's level
    // untouched.
    QuibLevel parsed;
    if (!parseLevelText(text, parsed, error)) return false;
    std::vector<char> bytes;
    MD5Hash id;
    parsed.buildFile(1, bytes, id);
    Qor::MemoryReadFile f(bytes.data(), static_cast<int>(bytes.size()));
    if (level.load(&f) != QuibLevel::LOAD_OK) {
        error = "the compiled level does not load";
        return false;
    }
    return true;
}

bool loadLevelSource(const std::string& path, QuibLevel& level, std::string& error) {
    // readText cannot report a missing file, so it is probed here to give a message of its own
    // rather than a parse error.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        error = path + ": cannot be read";
        return false;
    }
    if (!loadLevelText(readText(path), level, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::set<std::string> levelNames(const std::string& root, const std::string& tier) {
    // readdir promises no order; the set sorts the names, which keeps the levels of a tier in the
    // same order from run to run.
    std::set<std::string> names;
    DIR* d = opendir((root + "/" + tier).c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Longer than 4 characters, so a file called just ".txt" does not become an empty name.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0 && n != "order.txt")
            names.insert(n.substr(0, n.size() - 4));
    }
    closedir(d);
    return names;
}

std::vector<Source> loadLevels(const std::string& root, std::vector<std::string>& errors) {
    std::vector<Source> out;
    for (const std::string& tier : LevelOrderer::splitLines(readText(root + "/order.txt"))) {
        for (const std::string& name : levelNames(root, tier)) {
            Source s{tier, name, QuibLevel()};
            std::string error;
            // A level that fails is reported and skipped, and the rest still load.
            if (loadLevelSource(root + "/" + tier + "/" + name + ".txt", s.level, error))
                out.push_back(std::move(s));
            else
                errors.push_back(error);
        }
    }
    return out;
}

std::map<std::string, std::string> parseRuns(const std::string& text) {
    std::map<std::string, std::string> runs;
    for (const std::string& line : LevelOrderer::splitLines(text)) {
        size_t tab = line.find('\t');
        // Split at the first tab; a line without one is ignored, and of two lines for one id the
        // later wins.
        if (tab != std::string::npos) runs[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return runs;
}

std::string formatRuns(const std::vector<Source>& levels, const std::map<std::string, std::string>& runs) {
    std::string out;
    // Follows the order of the levels, not the map's. A run whose level is not among them is left
    // out of the text.
    for (const Source& s : levels) {
        auto r = runs.find(s.id());
        if (r != runs.end()) out += r->first + '\t' + r->second + '\n';
    }
    return out;
}

void recordSearch(std::map<std::string, std::string>& runs, const std::string& id, const std::string& found) {
    if (!found.empty()) runs[id] = found;
}

}  // namespace levelrun
