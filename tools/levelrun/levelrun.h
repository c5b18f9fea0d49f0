#pragma once
// Winning runs of the game's levels: input scripts that play a level from its
// start to its exit, stepped exactly as the live game steps and records a ship
// (so a run that wins here wins in the game and in its replay). Shared by the
// levelrun tool (search, measuring) and the level tests.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "playerstate.h"
#include "quiblevel.h"
#include "vector2.h"

namespace levelrun {

// The ship's key bits by one letter, for the steps of runs and the player's plans.
namespace keybits {
enum : uint8_t {
    U = PlayerState::KEY_BIT_UP,
    D = PlayerState::KEY_BIT_DOWN,
    L = PlayerState::KEY_BIT_LEFT,
    R = PlayerState::KEY_BIT_RIGHT,
    F = PlayerState::KEY_BIT_FIRE
};
}  // namespace keybits

// A run is a string of steps, one digit each; a step holds its keys for 15
// ticks, and a fire press lasts its first tick only, as a tap does.
constexpr int kStepTicks = 15;
constexpr int kStepKinds = 10;

// The ship's key bits on tick `tick` (0 to 14) of a step.
uint8_t stepKeys(char step, int tick);
// What a step keeps holding after its first tick: a tap ('1', '8', '9') lets
// go of fire; any other step is its own.
char withoutFire(char step);
// The step that taps fire first and then holds this one ('0', '2', '3'); any
// other step is its own, as fire can only be tapped with those.
char withFire(char step);
// The key bits of a run, one per tick.
std::vector<uint8_t> runKeys(const std::string& steps);

struct RunResult {
    int playState = 0;  // Player::PlayState
    int coinsLeft = 0;
    std::vector<Qor::Vector2<float>> coinPositions;  // of the coins left
    float health = 0;
    int grappleState = 0;
    Qor::Vector2<float> position;
    int ticks = 0;        // ticks stepped
    int timedTicks = 0;   // the ship's counted ticks (the score's time)
    int attachments = 0;  // times the beam took hold
};

// Plays key bits from the level's start the way the live game does: a fresh
// ship at the start, one fixed tick after another, each recorded into a replay
// with its full-state write-back, on a copy of the level (the ship takes what
// it collects). Stops when the attempt ends. Sound goes to a silent sink.
// With trace, the ship's state after every step's last tick is added to it;
// with acted, the keys the ship acted on each tick (Player::actedKeys): what
// the copy rule reads of a run.
RunResult playKeys(const QuibLevel& source, const std::vector<uint8_t>& keys, std::vector<RunResult>* trace = nullptr,
                   std::vector<uint8_t>* acted = nullptr);
inline RunResult playRun(const QuibLevel& source, const std::string& steps) {
    return playKeys(source, runKeys(steps));
}

// Compiles a level source (the level compiler's text) and loads it back
// through the game's file reader, so tiers, winding and the bounding box are
// what the game sees. False with a message when the text is wrong.
bool loadLevelText(const std::string& text, QuibLevel& level, std::string& error);
// The same for the source in a file.
bool loadLevelSource(const std::string& path, QuibLevel& level, std::string& error);

// The level sources of a tier folder under root, by name without ".txt".
std::set<std::string> levelNames(const std::string& root, const std::string& tier);

// The level sources of the tree under root, in tier order (root/order.txt)
// and, within a tier, by name. A level that does not load is named in errors.
struct Source {
    std::string tier;
    std::string name;
    QuibLevel level;
    std::string id() const { return tier + "/" + name; }
};
std::vector<Source> loadLevels(const std::string& root, std::vector<std::string>& errors);

// "winning_runs.txt": one line per level, "Tier/Name", a tab, the steps.
std::map<std::string, std::string> parseRuns(const std::string& text);
std::string formatRuns(const std::vector<Source>& levels, const std::map<std::string, std::string>& runs);
// Takes a search's outcome for level `id` into runs: the run `found`, or when
// none was found (empty) the earlier run kept, which is a designer's work and
// the next search's starting point.
void recordSearch(std::map<std::string, std::string>& runs, const std::string& id, const std::string& found);

std::string readText(const std::string& path);
// Written to a temporary file and renamed over path.
bool writeTextAtomic(const std::string& path, const std::string& text);

}  // namespace levelrun
