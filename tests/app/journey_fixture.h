#pragma once
// A player's journey through the real program: the menus reached by their keys,
// the level browser driven to an entry by name, and the records on disk read
// back with the game's own loaders.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "levelhashtable.h"
#include "leveltext.h"
#include "menu_fixture.h"
#include "profilemanager.h"
#include "qrandom.h"
#include "quiblevel.h"
#include "replay.h"

namespace vwtest {

// A shaft whose ceiling is in the beam's reach straight above the start: the
// beam fired at once holds there, and reeling in (the up key, held) lifts the
// ship through the coin into the exit. No timing can miss it.
inline const char* const LIFT_LEVEL =
    "polygon texture=8 properties=1\n"
    "  -6 -3\n   6 -3\n   6  6\n  -6  6\nend\n"
    "polygon properties=1\n"
    "  -2  0\n   2  0\n   2 2.6\n  -2 2.6\nend\n"
    "object Start 0 0.4\n"
    "object Coin 0 1.2\n"
    "object Exit 0 2.0\n";

// The share of light pixels (the pale text on the dark screens) in a
// rectangle of a screenshot.
inline double textShare(const Picture& p, int x0, int y0, int x1, int y1) {
    long light = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const uint32_t c = p.at(x, y);
            if (((c >> 16) & 255) > 100 && ((c >> 8) & 255) > 100 && (c & 255) > 100) ++light;
        }
    return all ? (double)light / (double)all : 0;
}

class JourneyTest : public MenuRunTest {
protected:
    JourneyTest() { ownHome = true; }

    std::string customLevels() const { return root + "/lev/Custom Levels"; }

    // Writes a level from its text with the game's level writer; its identity.
    MD5Hash writeLevel(const std::string& text, const std::string& file) {
        QuibLevel level;
        std::string error;
        EXPECT_TRUE(parseLevelText(text, level, error)) << error;
        EXPECT_TRUE(createDirectories(removeFilename(file)));
        Qor::qsrand(1);
        EXPECT_EQ(level.save(file), 0) << file;
        QuibLevel back;
        EXPECT_EQ(back.loadFromFilesystem(file), 0) << file;
        return back.hash;
    }

    // Starts the program with the package and waits until its main menu takes
    // keys; fails the test when no window comes.
    void startProgram() {
        if (starts == 0) providePackage();
        ASSERT_TRUE(launchAndFocus()) << output();
        ASSERT_TRUE(firstMainMenuTakesKeys());
    }

    // From the main menu's first row (where a start leaves it) down to `row`,
    // each step seen on the screen.
    void mainMenuRow(int row) {
        for (int i = 0; i < row; ++i) ASSERT_TRUE(moveCursor("Down", 0.1)) << "row " << i + 1;
    }

    // Presses `key` and waits until the screen is seen to change (another
    // screen, or a panel over it), then for the rest of the change-over, so
    // that the next key finds the new screen. A key the screen saw must
    // change it at once; `presses` above 1 only where the screen ignores keys
    // for a while that nothing on it marks the end of (the call says which).
    bool pressForNewScreen(const std::string& key, int presses = 1) {
        for (int attempt = 0; attempt < presses; ++attempt) {
            const std::string before = screenshot("before-" + key);
            if (before.empty() || !press(key)) return false;
            const bool changed = screenChangesFrom(before, 0, 0, 1, 1, 0.05, 5);
            std::remove(before.c_str());
            if (changed) return programTimePassed(CHANGE_OVER);
        }
        ADD_FAILURE() << key << " was seen but did not change the screen";
        return false;
    }

    // Screenshots until one differs from `before` by more than `share` in the
    // rectangle (shares of the width and height); false when none does once
    // `seconds` have passed and at least three frames were seen.
    bool screenChangesFrom(const std::string& before, double x0, double y0, double x1, double y1, double share,
                           double seconds) {
        const Picture a(before);
        if (!a.loaded()) return false;
        const int w = a.width(), h = a.height();
        const StepDeadline deadline(seconds);
        for (int look = 1;; ++look) {
            const std::string after = screenshot("changed");
            if (after.empty()) return false;
            const bool changed =
                Picture(after).differenceIn(a, (int)(x0 * w), (int)(y0 * h), (int)(x1 * w), (int)(y1 * h)) > share;
            std::remove(after.c_str());
            if (changed) return true;
            if (look >= 3 && deadline.passed()) return false;
        }
    }

    // Presses `key` once and waits until the program writes `text` (a level
    // started, say): a key the screen saw must act.
    bool pressForOutput(const std::string& key, const std::string& text) {
        const size_t from = output().size();
        return press(key) && waitForOutput(text, 30, from);
    }

    // Presses `key` until the program writes `text`, for a menu that takes
    // no key for a moment after it shows, counted on frames that a loaded
    // machine counts short (the game's clock, or a menu's delay that counts
    // no frame above a thirty-second of a second), with nothing on the screen
    // to mark when it begins to take keys: the level-end menu, which also
    // comes only once a dead ship's explosion is over, and the saved run's
    // question.
    bool pressUntilOutput(const std::string& key, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t from = output().size();
            if (!press(key)) return false;
            if (waitForOutput(text, attempt == 2 ? 30 : 10, from)) return true;
        }
        return false;
    }

    // Waits until the level-end screen that follows output offset `from`
    // takes keys: it holds them until it has been in sight for a while, and
    // says when that is over.
    bool levelEndTakesKeys(size_t from) { return waitForOutput("level end takes keys", 60, from); }

    // The entry the level browser reported last ("lev/Tutorials", ...).
    std::string browserSelection() const {
        static const std::regex line("^[0-9]+  (.*)$");
        const std::string out = output();
        std::string last;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) break;
            std::smatch m;
            const std::string text = out.substr(at, end - at);
            if (std::regex_match(text, m, line)) last = m[1];
            at = end + 1;
        }
        return last;
    }

    // Turns the browser's wheel, one short tap at a time, until `entry` is
    // selected. A tap is shorter than one step of the wheel, so the program's
    // report of the new selection is awaited after each; a step lasts a
    // sixteenth of a second of the program's clock, so without a report by
    // then and a frame after it, the tap was not seen.
    // A loaded machine draws few frames: a tap that no frame saw turns
    // nothing (the next tap is then a little longer), and one long frame can
    // turn the wheel two rows, past the entry. Each time the wheel comes round
    // to "Go Back" again it is turned the other way.
    static constexpr double WHEEL_STEP = 0.25;  // longer than one step of the wheel
    bool browseTo(const std::string& entry) {
        double tap = 0.04;
        std::string key = "Down";
        for (int i = 0; i < 80; ++i) {
            const std::string at = browserSelection();
            // Replay rows are named by their file; "first.rep" finds ".../first.rep".
            if (at == entry || (at.size() > entry.size() && at.compare(at.size() - entry.size() - 1, std::string::npos,
                                                                       "/" + entry) == 0))
                return true;
            if (!keyDown(key)) break;
            pause(tap);
            keyUp(key);
            StepDeadline(WHEEL_STEP).waitFor([&] { return browserSelection() != at; });
            if (!programTimePassed(WHEEL_STEP)) break;
            const std::string now = browserSelection();
            tap = now == at ? std::min(tap + 0.02, 0.12) : 0.04;
            if (now != at && now == "GOBACK" && i > 0) key = key == "Down" ? "Up" : "Down";
        }
        ADD_FAILURE() << "the browser never selected " << entry << "; last: " << browserSelection();
        return false;
    }

    // Main menu -> Play Game -> Level Select, the browser at its top list.
    void openLevelSelect() {
        ASSERT_TRUE(pressForNewScreen("Return"));  // Play Game
        ASSERT_NO_FATAL_FAILURE(chooseLevelSelect());
    }
    // On the play menu's first page: Level Select, the browser at its top list.
    void chooseLevelSelect() {
        ASSERT_TRUE(press("Right"));
        ASSERT_TRUE(pressForOutput("Return", "maxUnlockedLevel="));  // Level Select
        ASSERT_TRUE(programTimePassed(CHANGE_OVER));
    }

    // In the browser: opens a folder, or starts the level selected.
    void openEntry(const std::string& entry) {
        ASSERT_TRUE(browseTo(entry));
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(programTimePassed(BROWSER_LIST_CHANGE));
    }
    // The browser's list fading out and the next one in.
    static constexpr double BROWSER_LIST_CHANGE = 1.0;

    // Starts the level selected in the browser and waits until it is played.
    void playSelectedLevel() {
        const size_t from = output().size();
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(waitForOutput("Music played", 30, from));
        ASSERT_TRUE(programTimePassed(CHANGE_OVER));
    }

    // Starts the replay selected in the browser and waits until it has been
    // watched to its end. Once its level has loaded and its music plays, the
    // replay runs on the program's clock: the two-second countdown, its own
    // `ms`, and the level-end screen a moment later.
    void watchSelectedReplay(int ms) {
        const size_t from = output().size();
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(waitForOutput("opening replay", 30, from));
        ASSERT_TRUE(waitForOutput("Music played", 30, from));
        ASSERT_TRUE(programTimePassed(ms / 1000.0 + 4.0));
        ASSERT_TRUE(levelEndTakesKeys(from));
    }

    // In a level, at its start: fires the beam straight up and reels in. Up
    // stays held until the win is filed: a loaded machine draws fewer frames,
    // and the game then runs slower than the clock on the wall.
    void rideTheLift() { winWithBeamThenHold("Up"); }

    // Main menu -> Level Select -> Custom Levels, with the Lift selected.
    void selectTheLift() {
        ASSERT_NO_FATAL_FAILURE(openLevelSelect());
        ASSERT_NO_FATAL_FAILURE(openEntry("lev/Custom Levels"));
        ASSERT_TRUE(browseTo("lev/Custom Levels/Lift.quib"));
    }

    // From the main menu: the Lift played from the browser and won.
    void winTheLiftFromTheBrowser() {
        ASSERT_NO_FATAL_FAILURE(selectTheLift());
        ASSERT_NO_FATAL_FAILURE(playSelectedLevel());
        ASSERT_NO_FATAL_FAILURE(rideTheLift());
    }

    // Once the level last started ("PLAYGAME:") has ended its countdown,
    // taps the beam, then holds `key` until the game files the win. A tap
    // made while the countdown still runs fires nothing, and `key` held then
    // turns the ship away from where the beam must go, past any help from a
    // second tap. The countdown runs on the program's clock, which the
    // waits of the test cannot follow closely enough on a loaded machine, so
    // the program's word that the attempt runs is awaited.
    void winWithBeamThenHold(const std::string& key) {
        const StepDeadline deadline(60);
        ASSERT_TRUE(deadline.waitFor([&] {
            const std::string out = output();
            const size_t start = out.rfind("PLAYGAME:");
            return start != std::string::npos && out.find("attempt running", start) != std::string::npos;
        })) << "the attempt never began";
        const size_t from = output().size();
        ASSERT_TRUE(press("space", 0.2));
        keyDown(key);
        const bool won = waitForOutput("added score", 60, from);
        keyUp(key);
        ASSERT_TRUE(won) << "the level was not won";
        ASSERT_TRUE(frameSeen());
    }

    // From the main menu's first row: Options -> Choose Profile -> Add Player
    // -> Create Online Player, `name` and `password` typed (lower-case letters
    // and digits), and the login awaited. The program stays in the menus.
    void createOnlinePlayerInOptions(const std::string& name, const std::string& password) {
        ASSERT_NO_FATAL_FAILURE(mainMenuRow(2));
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(menuTakesKeys(0.4));
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(menuTakesKeys(0.36));  // the player list's rows start at 0.376 of the width
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(menuTakesKeys(0.36));
        ASSERT_TRUE(moveCursor("Down", 0.36));  // Create Online Player
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(programTimePassed(0.5));
        ASSERT_TRUE(typeText(name));
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(programTimePassed(0.5));
        const size_t from = output().size();
        ASSERT_TRUE(typeText(password));
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(waitForOutput("loggin successful", 30, from)) << "the login failed";
        ASSERT_TRUE(programTimePassed(1.5));
    }

    // From the main menu's first row: "Sync Scores" (the second row), awaited
    // to its end.
    void syncScoresFromMainMenu() {
        ASSERT_NO_FATAL_FAILURE(mainMenuRow(1));
        const size_t from = output().size();
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(waitForOutput("END SYNC SCORES", 60, from)) << "the sync did not end";
        ASSERT_TRUE(programTimePassed(1.5));
    }

    // The replay files in a folder (full paths).
    static std::vector<std::string> replayFiles(const std::string& folder) {
        std::vector<std::string> out;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (getExtension(name) == "rep") out.push_back(folder + "/" + name);
            }
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The score cache as the game reads it.
    LevelHashTable loadScoreCache() {
        LevelHashTable table;
        table.loadCache(root + "/scorecache.dat");
        return table;
    }
    ProfileManager loadProfiles() {
        ProfileManager profiles;
        profiles.load(root + "/profiles.dat");
        return profiles;
    }
};

}  // namespace vwtest
