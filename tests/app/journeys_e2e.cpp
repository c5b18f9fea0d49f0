// A player's journeys through the real program, across screens and across
// starts: each starts `vaultwing` as ./run.sh does, with a fresh home, drives its
// window through the X server, and checks the screen and the files on disk.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "iniparse.h"
#include "journey_fixture.h"

namespace {

using vwtest::JourneyTest;
using vwtest::Picture;
using vwtest::textShare;

// Win a level, get killed (SIGKILL) before any orderly exit; the next start
// lists the best time. An earlier start that ended in order has left a score
// cache, as on any machine that has run the game before.
TEST_F(JourneyTest, KilledAfterAWinKeepsTheBestTime) {
    const MD5Hash lift = writeLevel(vwtest::LIFT_LEVEL, customLevels() + "/Lift.quib");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_EQ(closeWindow(), 0) << output();
    ASSERT_TRUE(fileExists(root + "/scorecache.dat"));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(selectTheLift());
    const std::string before = screenshot("browser-before-the-win");
    ASSERT_NO_FATAL_FAILURE(playSelectedLevel());
    ASSERT_NO_FATAL_FAILURE(rideTheLift());
    screenshot("level-complete");
    killHard();

    const std::vector<std::string> replays = replayFiles(root + "/unnamedreplays");
    ASSERT_EQ(replays.size(), 1u);
    Replay won;
    won.load(replays[0]);
    ASSERT_EQ(won.loadStatus, Replay::LOADED);
    EXPECT_TRUE(won.completed);
    EXPECT_EQ(won.levelHash, lift);

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(selectTheLift());
    const std::string after = screenshot("browser-after-the-kill");
    // The score list under the preview: empty before the win, one row after it.
    Picture empty(before), listed(after);
    ASSERT_TRUE(empty.loaded() && listed.loaded());
    EXPECT_LT(textShare(empty, 360, 370, 460, 386), 0.01);
    EXPECT_GT(textShare(listed, 360, 370, 460, 386), 0.03);
    EXPECT_EQ(closeWindow(), 0) << output();

    LevelHashTable cache = loadScoreCache();
    ASSERT_EQ(cache.levels.count(lift), 1u);
    const std::set<LevelScore>& scores = cache.levels[lift].scores;
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores.begin()->time, won.time);
    EXPECT_EQ(scores.begin()->replayHash, won.replayHash);
    EXPECT_TRUE(fileExists(replays[0]));
}

// Options: a new player, both volumes down a step, another window size
// applied; the next start has them all.
TEST_F(JourneyTest, SettingsSurviveTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(mainMenuRow(2));
    ASSERT_TRUE(press("Return"));  // Options
    ASSERT_TRUE(menuTakesKeys(0.4));
    ASSERT_TRUE(press("Return"));  // Choose Profile: its rows start at 0.376 of the width
    ASSERT_TRUE(menuTakesKeys(0.36));
    ASSERT_TRUE(press("Return"));  // Add Player
    ASSERT_TRUE(menuTakesKeys(0.36));
    ASSERT_TRUE(press("Return"));  // Create Local Player
    ASSERT_TRUE(programTimePassed(0.5));
    ASSERT_TRUE(typeText("ace"));
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(programTimePassed(0.5));
    screenshot("player-created");
    ASSERT_TRUE(press("Escape"));  // back to Options
    ASSERT_TRUE(menuTakesKeys(0.4));
    ASSERT_TRUE(press("Down"));
    ASSERT_TRUE(press("Down"));  // SFX Volume
    ASSERT_TRUE(press("Left"));
    ASSERT_TRUE(press("Down"));  // Music Volume
    ASSERT_TRUE(press("Left"));
    screenshot("volumes");
    ASSERT_TRUE(press("Up"));
    ASSERT_TRUE(press("Up"));
    ASSERT_TRUE(press("Return"));  // Video Options: its rows start at 0.401 of the width
    ASSERT_TRUE(menuTakesKeys(0.39));
    ASSERT_TRUE(press("Right"));  // the next resolution
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(moveCursor("Down", 0.39));
    const size_t beforeApply = output().size();
    ASSERT_TRUE(press("Return"));  // Apply Settings
    ASSERT_TRUE(waitForOutput("Attempting to set the video size", 30, beforeApply));
    // The window is made anew at the new size; once it is, the program says so.
    ASSERT_TRUE(waitForOutput("success.", 30, beforeApply)) << output().substr(beforeApply);
    ASSERT_TRUE(focusWindow());
    const std::string applied = screenshot("applied");

    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(menuTakesKeys(0.4));
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(mainMenuTakesKeys());
    pressToLeave("Escape");  // the main menu's Escape leaves the program
    ASSERT_EQ(waitForExit(), 0) << output();

    Qor::INIParse config;
    ASSERT_TRUE(config.readFile(root + "/config.ini"));
    EXPECT_FLOAT_EQ(config.getFloat("Sound", "sfxvolume"), 0.8f);
    // The mixer keeps whole 1/128 steps, cut down at each change.
    EXPECT_NEAR(config.getFloat("Sound", "musicvolume"), 0.4f, 2.0f / 128);
    const int width = config.getInt("Video", "width"), height = config.getInt("Video", "height");
    EXPECT_FALSE(width == 640 && height == 480) << "the resolution did not change";
    EXPECT_EQ(config.getInt("Video", "fullscreen"), 0);
    ProfileManager profiles = loadProfiles();
    EXPECT_EQ(profiles.getCurrentProfile().name, "ace");

    // The size shows at once, and again at the next start.
    Picture appliedPicture(applied);
    EXPECT_EQ(appliedPicture.width(), width);
    EXPECT_EQ(appliedPicture.height(), height);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const std::string shot = screenshot("next-start");
    Picture picture(shot);
    ASSERT_TRUE(picture.loaded());
    EXPECT_EQ(picture.width(), width);
    EXPECT_EQ(picture.height(), height);
    EXPECT_EQ(closeWindow(), 0) << output();
    profiles = loadProfiles();
    EXPECT_EQ(profiles.getCurrentProfile().name, "ace");
    ASSERT_TRUE(config.readFile(root + "/config.ini"));
    EXPECT_FLOAT_EQ(config.getFloat("Sound", "sfxvolume"), 0.8f);
    // The mixer keeps whole 1/128 steps, cut down at each change.
    EXPECT_NEAR(config.getFloat("Sound", "musicvolume"), 0.4f, 2.0f / 128);
}

// A campaign run saved at the third tutorial level: its lives lost, the
// continue declined, the run is saved; the tier's "Saved Game" panel shows it;
// back out of the campaign screens, a browser level failed and retried is the
// same browser level again, and the saved run is untouched.
TEST_F(JourneyTest, ASavedRunStaysApartFromTheBrowser) {
    const MD5Hash lift = writeLevel(vwtest::LIFT_LEVEL, customLevels() + "/Lift.quib");
    {
        ProfileManager profiles;
        PlayerProfile ace;
        ace.name = "ace";
        ace.buildGUID();
        ace.saves[0].levelIndex = 2;
        ace.saves[0].timeUsed = 88210;
        ace.saves[0].lives = 2;
        profiles.profiles.push_back(ace);
        profiles.currentProfile = (int)profiles.profiles.size() - 1;
        ASSERT_TRUE(profiles.save(root + "/profiles.dat"));
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(pressForNewScreen("Return"));  // Play Game
    ASSERT_TRUE(pressForNewScreen("Return"));  // Main Game
    ASSERT_TRUE(pressForNewScreen("Return"));  // Tutorial: its saved run is offered
    ASSERT_TRUE(pressUntilOutput("Return", "PLAYGAME:"));  // Continue

    // Every life lost: two deaths are retried, the third asks to continue.
    for (int death = 0; death < 3; ++death) {
        ASSERT_TRUE(programTimePassed(2.0));
        ASSERT_TRUE(press("Escape"));
        ASSERT_TRUE(programTimePassed(1.5));
        if (death == 2) break;
        // The menu comes once the ship's explosion is over, which a loaded
        // machine draws slowly: Return is pressed again until the level restarts.
        ASSERT_TRUE(pressUntilOutput("Return", "PLAYGAME:"));  // Retry
    }
    // Declined (Escape) once the question shows: the run is saved. It shows
    // once the explosion is over, on the game's clock, which nothing on the
    // screen marks: Escape is pressed again until the run is saved.
    MainGameSave saved;
    for (int attempt = 0; attempt < 5 && saved.continuesUsed == 0; ++attempt) {
        ASSERT_TRUE(press("Escape"));
        vwtest::StepDeadline(6).waitFor(
            [&] {
                saved = loadProfiles().getCurrentProfile().saves[0];
                return saved.continuesUsed != 0;
            },
            std::chrono::milliseconds(200));
    }
    ASSERT_EQ(saved.continuesUsed, 1);
    EXPECT_EQ(saved.levelIndex, 2);
    ASSERT_TRUE(programTimePassed(1.5));
    const std::string tiers = screenshot("tier-choice");
    ASSERT_TRUE(press("Return"));  // the tier again: the panel shows the saved run
    ASSERT_TRUE(programTimePassed(1.5));
    const std::string panel = screenshot("saved-game-panel");
    Picture without(tiers), with(panel);
    ASSERT_TRUE(without.loaded() && with.loaded());
    EXPECT_GT(without.difference(with), 0.05) << "no saved-run panel";

    ASSERT_TRUE(press("Escape"));  // the panel closes
    ASSERT_TRUE(programTimePassed(1.0));
    ASSERT_TRUE(press("Escape"));  // back to Main Game / Level Select
    ASSERT_TRUE(programTimePassed(1.5));
    ASSERT_NO_FATAL_FAILURE(chooseLevelSelect());  // Level Select
    ASSERT_NO_FATAL_FAILURE(openEntry("lev/Custom Levels"));
    ASSERT_TRUE(browseTo("lev/Custom Levels/Lift.quib"));
    ASSERT_TRUE(programTimePassed(1.0));
    ASSERT_NO_FATAL_FAILURE(playSelectedLevel());
    ASSERT_TRUE(press("Escape"));  // the attempt fails
    ASSERT_TRUE(programTimePassed(1.5));
    screenshot("browser-level-failed");
    ASSERT_TRUE(pressUntilOutput("Return", "PLAYGAME:"));  // Retry
    ASSERT_TRUE(programTimePassed(1.0));
    ASSERT_NO_FATAL_FAILURE(rideTheLift());  // wins only in the browser level
    screenshot("retried-level-won");
    EXPECT_EQ(closeWindow(), 0) << output();

    const std::vector<std::string> replays = replayFiles(root + "/unnamedreplays");
    ASSERT_EQ(replays.size(), 1u);
    Replay won;
    won.load(replays[0]);
    EXPECT_EQ(won.levelHash, lift);
    const MainGameSave after = loadProfiles().getCurrentProfile().saves[0];
    EXPECT_EQ(after.levelIndex, saved.levelIndex);
    EXPECT_EQ(after.timeUsed, saved.timeUsed);
    EXPECT_EQ(after.continuesUsed, saved.continuesUsed);
    EXPECT_EQ(after.lives, saved.lives);
}

// A replay of `player` on the lift level, as the game records a win.
std::string writeWonReplay(const std::string& folder, const MD5Hash& level, const PlayerProfile& player, int ms) {
    Replay r;
    r.levelHash = level;
    r.playerName = player.name;
    r.playerGUID = player.GUID;
    r.completed = true;
    r.time = ms;
    PlayerState state;
    for (int tick = 0; tick < ms / 10; ++tick) r.addTick(state, false);
    EXPECT_TRUE(r.save(folder + "/", true));
    return folder + "/" + r.replayHash.getString() + ".rep";
}

// A damaged "profiles.dat" (its last player cut off) with replays of its players
// on disk: three starts in a row keep the damaged copy, tell the player on the
// main menu, and delete no replay.
TEST_F(JourneyTest, DamagedProfilesLoseNoReplayOverThreeStarts) {
    const MD5Hash lift = writeLevel(vwtest::LIFT_LEVEL, customLevels() + "/Lift.quib");
    PlayerProfile ace, bee;
    ace.name = "ace";
    bee.name = "bee";
    ace.buildGUID();
    bee.buildGUID();
    ProfileManager profiles;
    profiles.profiles.push_back(ace);
    profiles.currentProfile = (int)profiles.profiles.size() - 1;
    profiles.profiles.push_back(bee);  // the last record: the one the damage cuts
    ASSERT_TRUE(profiles.save(root + "/profiles.dat"));
    const std::string whole = readFile(root + "/profiles.dat");
    const std::string replays = root + "/unnamedreplays";
    ASSERT_TRUE(createDirectories(replays));
    std::map<std::string, std::string> kept;  // path -> bytes
    for (int i = 0; i < 5; ++i) {
        const std::string file = writeWonReplay(replays, lift, bee, 3000 + 100 * i);
        kept[file] = readFile(file);
    }
    const std::string own = writeWonReplay(replays, lift, ace, 2500);
    kept[own] = readFile(own);

    // The main menu as it shows with the profiles whole.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(programTimePassed(2.0));
    const std::string clean = screenshot("main-menu-profiles-whole");
    ASSERT_EQ(closeWindow(), 0) << output();

    // The last player cut off in the middle of its record.
    const std::string damaged = whole.substr(0, whole.size() - ProfileManager::RECORD_SIZE / 2);
    ASSERT_TRUE(writeFile(root + "/profiles.dat", damaged));
    std::remove((root + "/profiles.dat.damaged").c_str());
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        if (run == 1) {
            // The tip box (lower right) tells of the damaged file: it slides
            // in, so the screen is looked at until it is drawn.
            EXPECT_TRUE(screenChangesFrom(clean, 455.0 / 640, 365.0 / 480, 630.0 / 640, 470.0 / 480, 0.10, 30))
                << "the player was not told";
        }
        screenshot("main-menu-start-" + std::to_string(run));
        if (run == 2) {
            // A win files a score for the level and prunes its list: the
            // cut-off player's replays must not go as a stranger's.
            ASSERT_NO_FATAL_FAILURE(winTheLiftFromTheBrowser());
        }
        ASSERT_EQ(closeWindow(), 0) << output();

        bool copyKept = false;
        if (DIR* d = opendir(root.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind("profiles.dat.damaged", 0) == 0 && readFile(root + "/" + name) == damaged)
                    copyKept = true;
            }
            closedir(d);
        }
        EXPECT_TRUE(copyKept) << "the damaged copy is gone";
        for (const auto& file : kept) EXPECT_EQ(readFile(file.first), file.second) << file.first;
    }
}

// The editor in the journeys' 640x480 window. Its toolbar and dialogs are laid
// out on a 1023x767 screen counted from the bottom left; the map is seen from
// 4 units away through a 45-degree lens, so at zoom 1 one unit of the level
// spans 240 / (4 tan 22.5deg) pixels about the camera at the window's middle.
struct EditorWindow {
    static constexpr int W = 640, H = 480;
    static constexpr double SCREEN_W = 1023, SCREEN_H = 767;
    static double pixelsPerUnit() { return (H / 2.0) / (4 * std::tan(22.5 * M_PI / 180)); }

    // Window pixel of a point of the editor's screen.
    static int x(double screenX) { return (int)std::lround(screenX * W / SCREEN_W); }
    static int y(double screenY) { return (int)std::lround(H - screenY * H / SCREEN_H); }
    // The middle of a toolbar button whose lower edge is at `bottom`.
    static int buttonX() { return x(80); }
    static int buttonY(double bottom) { return y(bottom + 15); }

    // Window pixel of a level point in a new level's view (camera at the
    // origin, zoom 1), and the level point a click there lands on (the pixel
    // is whole).
    struct Spot {
        int px, py;
        float x, y;
    };
    static Spot spot(float lx, float ly) {
        const double k = pixelsPerUnit();
        Spot s;
        s.px = (int)std::lround(W / 2.0 + lx * k);
        s.py = (int)std::lround(H / 2.0 - ly * k);
        s.x = (float)((s.px - W / 2.0) / k);
        s.y = (float)((H / 2.0 - s.py) / k);
        return s;
    }

    // The editor shows: the strip between its toolbar buttons and the map is
    // the toolbar's grey from the top bar to the bottom (no menu, game or fade).
    static bool shown(const Picture& p) {
        if (p.width() != W || p.height() != H) return false;
        for (int py = 30; py < H; py += 15) {
            const uint32_t c = p.at(x(166), py);
            for (int s = 0; s < 24; s += 8)
                if (std::abs((int)((c >> s) & 255) - 51) > 6) return false;
        }
        return true;
    }
};

// Toolbar buttons by their lower edge on the editor's screen.
enum EditorButton {
    BUTTON_OPEN = 670,
    BUTTON_SAVE_AS = 610,
    BUTTON_NEW_LEVEL = 580,
    BUTTON_PLAYTEST = 550,
    BUTTON_MOVE = 350,
    BUTTON_CREATE_VERTEX = 290,
    BUTTON_CREATE_OBJECT = 260,
};

// Whether an object of `type`, or a polygon corner, lies within `near` of (x, y).
bool hasObjectNear(const QuibLevel& level, int type, float x, float y, float near) {
    for (const QuibObject& o : level.objects)
        if (o.type == type && std::fabs(o.x - x) < near && std::fabs(o.y - y) < near) return true;
    return false;
}
bool hasVertexNear(const QuibLevel& level, float x, float y, float near) {
    for (const QuibPolygon& p : level.polygons)
        for (const auto& v : p.vertices)
            if (std::fabs(v.x - x) < near && std::fabs(v.y - y) < near) return true;
    return false;
}

class EditorJourney : public JourneyTest {
protected:
    using Spot = EditorWindow::Spot;

    // A click that frames saw, or what kept them from it.
    testing::AssertionResult clicked(int x, int y, int button = 1) {
        if (click(x, y, button)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no frame saw the click at " << x << "," << y << ": " << programState();
    }
    testing::AssertionResult clickButton(EditorButton b) {
        return clicked(EditorWindow::buttonX(), EditorWindow::buttonY(b));
    }
    testing::AssertionResult clickSpot(const Spot& s, int button = 1) { return clicked(s.px, s.py, button); }
    // The message box's Ok: alone, or left of Cancel when it asks.
    testing::AssertionResult clickMessageOk(bool asks) {
        return clicked(EditorWindow::x(asks ? 480 : 550), EditorWindow::y(325));
    }
    // The file dialog's Ok.
    testing::AssertionResult clickFileOk() { return clicked(EditorWindow::x(675), EditorWindow::y(125)); }

    // Waits until the editor fills the window (after a screen change).
    bool waitForEditor(const std::string& name, double seconds = 60) {
        return vwtest::StepDeadline(seconds).waitFor([&] {
            const std::string shot = screenshot(name);
            if (EditorWindow::shown(Picture(shot))) return true;
            std::remove(shot.c_str());
            return shot.empty() && exited();
        }) && !exited();
    }

    // One polygon, corner by corner: the first click starts it, each click
    // places a corner and takes up the next, the right click drops that one.
    void drawPolygon(const std::vector<Spot>& corners) {
        ASSERT_TRUE(clickButton(BUTTON_CREATE_VERTEX));
        for (const Spot& c : corners) ASSERT_TRUE(clickSpot(c));
        ASSERT_TRUE(clickSpot(corners.front(), 3));
    }

    // Move mode: the object at `from` picked up, and put down at `to`.
    void moveObject(const Spot& from, const Spot& to) {
        ASSERT_TRUE(clickButton(BUTTON_MOVE));
        ASSERT_TRUE(clickSpot(from));
        ASSERT_TRUE(clickSpot(to));
    }
};

// The designer's way through the editor: from the main menu, a rock with a
// hole drawn, the new level's Start and Exit moved into the hole, a Coin
// placed; saved under a new name, the editor cleared, the level opened again,
// playtested, and back in the editor. The game's loader reads the saved file
// and the playtest file: both hold what was drawn, and nothing more.
TEST_F(EditorJourney, LevelDrawnSavedReopenedAndPlaytested) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(mainMenuRow(3));  // Editor
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(waitForEditor("editor")) << "the editor never showed";

    using E = EditorWindow;
    const std::vector<Spot> rock = {E::spot(-1.3f, -1.3f), E::spot(2.0f, -1.3f), E::spot(2.0f, 1.35f),
                                    E::spot(-1.3f, 1.35f)};
    const std::vector<Spot> hole = {E::spot(-0.9f, -0.9f), E::spot(1.6f, -0.9f), E::spot(1.6f, 0.95f),
                                    E::spot(-0.9f, 0.95f)};
    // A new level has its Start and its Exit beside the origin.
    const Spot start = E::spot(-0.6f, -0.6f), exit = E::spot(1.3f, 0.6f), coin = E::spot(0.4f, 0.2f);
    ASSERT_NO_FATAL_FAILURE(drawPolygon(rock));
    ASSERT_NO_FATAL_FAILURE(drawPolygon(hole));
    ASSERT_NO_FATAL_FAILURE(moveObject(E::spot(-0.5f, 0), start));
    ASSERT_NO_FATAL_FAILURE(moveObject(E::spot(0.5f, 0), exit));
    ASSERT_TRUE(clickButton(BUTTON_CREATE_OBJECT));  // of the type listed first: Coin
    ASSERT_TRUE(clickSpot(coin));
    screenshot("drawn");

    // Save As, under a name typed into the file dialog.
    const std::string saved = customLevels() + "/mine.quib";
    size_t from = output().size();
    ASSERT_TRUE(clickButton(BUTTON_SAVE_AS));
    ASSERT_TRUE(waitForOutput("currentDir=", 30, from)) << "no file dialog";
    ASSERT_TRUE(typeText("mine"));
    screenshot("save-as");
    ASSERT_TRUE(clickFileOk());
    ASSERT_TRUE(vwtest::StepDeadline(10).waitFor([&] { return fileExists(saved); }));
    screenshot("saved");
    ASSERT_TRUE(clickMessageOk(false));

    // A new level (asked), then the saved one opened again: the new level is
    // untouched, so Open has nothing to lose and asks nothing.
    ASSERT_TRUE(clickButton(BUTTON_NEW_LEVEL));
    ASSERT_TRUE(clickMessageOk(true));
    screenshot("new-level");
    from = output().size();
    ASSERT_TRUE(clickButton(BUTTON_OPEN));
    ASSERT_TRUE(waitForOutput("currentDir=", 30, from)) << "no file dialog";
    // The list: "Back", then the one level. A double click on its row opens
    // it (with Create Object still the mode: a press the map took too would
    // leave a second Coin); should the frames be too slow to see a double
    // click, its row chosen, a while later, and Ok.
    const int rowX = E::x(400), rowY = E::y(575 - 16);
    ASSERT_TRUE(doubleClick(rowX, rowY));
    if (!waitForOutput("loading level", 10, from)) {
        ASSERT_TRUE(programTimePassed(1.0));
        ASSERT_TRUE(clicked(rowX, rowY));
        screenshot("open-row-chosen");
        ASSERT_TRUE(clickFileOk());
    }
    ASSERT_TRUE(waitForOutput("loading level " + saved, 30, from)) << output().substr(from);
    screenshot("reopened");

    // Playtest, and back: Escape ends the attempt.
    from = output().size();
    ASSERT_TRUE(clickButton(BUTTON_PLAYTEST));
    ASSERT_TRUE(waitForOutput("PLAYGAME:", 60, from)) << "the playtest never started";
    ASSERT_TRUE(programTimePassed(1.0));
    Picture played(screenshot("playtest"));
    ASSERT_TRUE(played.loaded());
    EXPECT_FALSE(EditorWindow::shown(played)) << "the editor stayed on screen";
    // The ship explodes at once and the editor comes back after the
    // explosion, on the game's clock: a loaded machine takes long, but the
    // one Escape must do it.
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(waitForEditor("back-in-editor")) << "the editor never came back";
    EXPECT_EQ(closeWindow(), 0) << output();

    // What the game reads: two polygons of four corners where they were
    // clicked, one Start, one Coin, one Exit where they were put; the
    // playtest played the same.
    const std::string playtest = customLevels() + "/Playtest.quib";
    for (const std::string& file : {saved, playtest}) {
        SCOPED_TRACE(file);
        QuibLevel level;
        ASSERT_EQ(level.loadFromFilesystem(file), QuibLevel::LOAD_OK);
        ASSERT_EQ(level.polygons.size(), 2u);
        for (const QuibPolygon& p : level.polygons) EXPECT_EQ(p.vertices.size(), 4u);
        for (const std::vector<Spot>* outline : {&rock, &hole})
            for (const Spot& c : *outline) EXPECT_TRUE(hasVertexNear(level, c.x, c.y, 0.02f)) << c.x << " " << c.y;
        EXPECT_EQ(level.objects.size(), 3u);
        EXPECT_EQ(level.countObjects(4), 1);  // Start
        EXPECT_EQ(level.countObjects(2), 1);  // Coin
        EXPECT_EQ(level.countObjects(1), 1);  // Exit
        EXPECT_TRUE(hasObjectNear(level, 4, start.x, start.y, 0.02f));
        EXPECT_TRUE(hasObjectNear(level, 2, coin.x, coin.y, 0.02f));
        EXPECT_TRUE(hasObjectNear(level, 1, exit.x, exit.y, 0.02f));
    }
}

}  // namespace
