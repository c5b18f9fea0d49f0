#pragma once
// The level sources under levels/ as the tests read them, and winning runs:
// input scripts that play a level from its start to its exit.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "levelorderer.h"
#include "leveltext.h"
#include "memoryreadfile.h"
#include "objectsoundsink.h"
#include "player.h"
#include "playerstate.h"
#include "quiblevel.h"
#include "tetherixsound.h"

namespace levelsrc {

const std::string kLevelRoot = std::string(VW_TEST_DATA_DIR) + "/../../levels";
const std::string kRunsFile = std::string(VW_TEST_DATA_DIR) + "/winning_runs.txt";
const std::vector<std::string> kTiers = {"Tutorials", "Noob", "Medium", "Gosu", "Zesty", "Psycho"};

inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// "order.txt" lines exactly as the level browser cuts them: at CR, LF and NUL,
// empty lines dropped, nothing trimmed.
inline std::vector<std::string> orderLines(const std::string& text) { return LevelOrderer::splitLines(text); }

// The level sources of a tier folder, by name without ".txt".
inline std::set<std::string> levelNames(const std::string& tier) {
    std::set<std::string> names;
    DIR* d = opendir((kLevelRoot + "/" + tier).c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0 && n != "order.txt")
            names.insert(n.substr(0, n.size() - 4));
    }
    closedir(d);
    return names;
}

struct Source {
    std::string tier;
    std::string name;
    QuibLevel level;
    std::string id() const { return tier + "/" + name; }
};

// Every level source, compiled and loaded back through the real file reader
// so that tiers, winding and the bounding box are what the game sees.
inline const std::vector<Source>& allLevels() {
    static std::vector<Source> all = [] {
        std::vector<Source> out;
        for (const std::string& tier : kTiers) {
            for (const std::string& name : levelNames(tier)) {
                Source s{tier, name, QuibLevel()};
                QuibLevel parsed;
                std::string error;
                const std::string file = kLevelRoot + "/" + tier + "/" + name + ".txt";
                EXPECT_TRUE(parseLevelText(readText(file), parsed, error)) << file << ": " << error;
                std::vector<char> bytes;
                MD5Hash id;
                parsed.buildFile(1, bytes, id);
                Qor::MemoryReadFile f(bytes.data(), (int)bytes.size());
                EXPECT_EQ(s.level.load(&f), QuibLevel::LOAD_OK) << file;
                out.push_back(std::move(s));
            }
        }
        return out;
    }();
    return all;
}

inline const QuibLevel* findLevel(const std::string& tier, const std::string& name) {
    for (const Source& s : allLevels())
        if (s.tier == tier && s.name == name) return &s.level;
    return nullptr;
}

class QuietSounds : public ObjectSoundSink {
public:
    void play(int, float) override {}
    void playAt(int, float, const Qor::Vector3&) override {}
    void stop(int) override {}
    void updatePosition(int, const Qor::Vector3&) override {}
};

// A run is a string of steps, one digit each; a step holds its keys for 15
// ticks, and a fire press lasts its first tick only, as a tap does.
constexpr int kStepTicks = 15;
constexpr int kStepKinds = 10;

inline uint8_t stepKeys(char step, int tick) {
    enum : uint8_t {
        U = PlayerState::KEY_BIT_UP,
        D = PlayerState::KEY_BIT_DOWN,
        L = PlayerState::KEY_BIT_LEFT,
        R = PlayerState::KEY_BIT_RIGHT,
        F = PlayerState::KEY_BIT_FIRE
    };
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

struct RunResult {
    int playState = Player::PLAYING;
    int coinsLeft = 0;
    std::vector<Qor::Vector2<float>> coinPositions;  // of the coins left
    float health = 0;
    int grappleState = 0;
    Qor::Vector2<float> position;
};

// Plays the steps from the level's start the way the game plays a replay:
// a fresh ship placed at the start, one fixed tick after another, on a copy
// of the level (the ship takes what it collects). Stops when the attempt ends.
inline RunResult playRun(const QuibLevel& source, const std::string& steps) {
    QuibLevel level = source;
    tetherixParams = TetherixParams();
    last_rot = 0;
    prevThrusterOn = false;
    Player ship;
    ship.soundEnabled = false;
    ship.reset();
    ship.ship.setPos(level.getStart());
    ship.unPause();
    PlayerState state;
    state.hasPhysics = 0;
    for (char step : steps) {
        for (int t = 0; t < kStepTicks && ship.playState == Player::PLAYING; ++t) {
            state.keyBits = stepKeys(step, t);
            ship.setPlayerState(state);
            ship.update(level, 0.016666668f);
        }
    }
    RunResult r;
    r.playState = ship.playState;
    r.coinsLeft = level.countObjects(2);
    for (const QuibObject& o : level.objects)
        if (o.type == 2) r.coinPositions.emplace_back(o.x, o.y);
    r.health = ship.health;
    r.grappleState = ship.grappleState;
    r.position = ship.ship.getPos(0);
    return r;
}

// winning_runs.txt: one line per level, "Tier/Name", a tab, the steps.
inline std::map<std::string, std::string> winningRuns() {
    std::map<std::string, std::string> runs;
    for (const std::string& line : orderLines(readText(kRunsFile))) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) runs[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return runs;
}

}  // namespace levelsrc
