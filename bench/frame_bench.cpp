// LIBS: vw_app
// Frame times of the real screens, started as the program starts them (data
// package, loading steps, the shell's frame loop) in a 1024x768 window: the
// main menu, the play-game menu, the level browser with a live preview, the
// first level of each tier (the rain tier among them), the level-end screen
// over a level, a replay at 6x speed, the editor with a large level, and Choose
// Profile with as many profiles as profiles.dat may hold, its selection at the
// top and near the bottom of the list. Prints
// the mean, the 99th percentile and the worst frame per screen, and the
// processor time a frame took on all of the process's threads.
//
// Every frame advances the program's clock by exactly 1/60 s, so the same frame
// numbers show the same pictures on every run; --shots saves the last frame of
// each screen, and --compare prints the PSNR of two such sets (exit 1 when a
// screen is below 40 dB or missing).
//
// --only times just the screens whose names hold TEXT (for a profiler).
//
//   frame_bench [--frames N] [--warmup N] [--shots DIR] [--data DIR] [--only TEXT]
//   frame_bench --compare BEFORE_DIR AFTER_DIR
#include <GL/gl.h>
#include <sys/resource.h>
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../tests/support/held_keys_input.h"
#include "bench_cave.h"
#include "bench_program.h"
#include "bench_shots.h"
#include "device.h"
#include "editor.h"
#include "fastlightning.h"
#include "game.h"
#include "keybindings.h"
#include "levelorderer.h"
#include "levelselect.h"
#include "loadingscreen.h"
#include "player.h"
#include "playerselectmenu.h"
#include "profilelimits.h"
#include "programstart.h"
#include "qrandom.h"
#include "renderer.h"
#include "resourcelist.h"

namespace {

const int WIDTH = 1024, HEIGHT = 768;
const uint64_t FRAME_US = 16667;

// The program's clock, one 60 Hz frame per shell frame.
uint64_t fakeNow = 0;
uint64_t fakeClock() { return fakeNow; }

// Processor time of every thread of the process (the renderer's among them),
// which tells more than the wall clock when other work shares the cores.
double cpuMs() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct Options {
    int frames = 300;
    int warmup = 90;
    std::string shots;
    const char* data = nullptr;
    const char* only = nullptr;
};

// The shots folder is named before the program changes the current directory.
std::string absolutePath(const char* path) {
    if (path[0] == '/') return path;
    char here[4096];
    return std::string(getcwd(here, sizeof here) ? here : ".") + "/" + path;
}

struct LevelChoice {
    std::string tier, path;
};

// The first level of each tier folder, in the order the folders are listed.
std::vector<LevelChoice> levelPerTier() {
    std::vector<LevelChoice> out;
    LevelOrderer tiers;
    tiers.setDirectory("lev");
    for (const SelectItem& tier : tiers.items) {
        if (!(tier.flags & SelectItem::FOLDER)) continue;
        LevelOrderer levels;
        levels.setDirectory(tier.path);
        for (const SelectItem& level : levels.items)
            if (!(level.flags & SelectItem::FOLDER) && level.path.size() > 5 &&
                level.path.compare(level.path.size() - 5, 5, ".quib") == 0) {
                out.push_back({tier.name, level.path});
                break;
            }
    }
    return out;
}

// Keys that swing the ship about: fire whenever the beam is in, then sway.
std::set<int> swingKeys(int t, const Game& game) {
    if (!game.ship || game.ship->grappleState == Player::GRAPPLE_IDLE) return (t % 2) ? std::set<int>{KEY_SPACE} : std::set<int>{};
    const int c = t % 240;
    if (c < 60) return {KEY_SPACE, KEY_RIGHT};
    if (c < 120) return {KEY_SPACE, KEY_LEFT, KEY_UP};
    if (c < 180) return {KEY_SPACE, KEY_RIGHT, KEY_DOWN};
    return {KEY_SPACE, KEY_LEFT};
}

class Bench {
public:
    Bench(const Options& o, Shell& shell, FILE* out) : opt(o), shell(shell), out(out) {}

    // Runs the warm-up and the timed frames of one screen; `each` runs before
    // every frame (it may hold keys or restart what has ended).
    void screen(const std::string& name, const std::function<void(int)>& each = nullptr) {
        if (opt.only && name.find(opt.only) == std::string::npos) return;
        std::vector<double> ms;
        double cpuStart = 0;
        for (int f = 0; f < opt.warmup + opt.frames; ++f) {
            if (f == opt.warmup) cpuStart = cpuMs();
            if (each) each(f);
            fakeNow += FRAME_US;
            const auto t0 = std::chrono::steady_clock::now();
            shell.frame();
            const auto t1 = std::chrono::steady_clock::now();
            if (f >= opt.warmup) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double t : ms) sum += t;
        const size_t p99 = std::min(sorted.size() - 1, (size_t)std::ceil(sorted.size() * 0.99) - 1);
        const double cpu = (cpuMs() - cpuStart) / ms.size();
        std::fprintf(out, "  %-34s %8.2f %8.2f %8.2f %8.2f\n", name.c_str(), sum / ms.size(), sorted[p99],
                     sorted.back(), cpu);
        std::fflush(out);
        if (!opt.shots.empty()) saveShot(name);
    }

private:
    void saveShot(const std::string& name) {
        std::vector<unsigned char> rgb((size_t)WIDTH * HEIGHT * 3);
        // Mesa keeps the back buffer's contents across the swap.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        const std::string path = opt.shots + "/" + bench::shotFileName(name);
        if (!bench::writePpm(path, WIDTH, HEIGHT, rgb)) std::fprintf(stderr, "could not write %s\n", path.c_str());
    }

    const Options& opt;
    Shell& shell;
    FILE* out;
};

// Plays `path` without drawing for `ticks` ticks of swinging, then ends the
// attempt with the self-destruct key; the game saves it as "Last Replay.rep".
void recordReplay(Game& game, vwtest::HeldKeysInput& input, const std::string& path, int ticks) {
    game.playLevel(path, false);
    const float dt = 1.0f / 60;
    for (int t = 0; t < ticks && !game.levelOver; ++t) {
        input.held = swingKeys(t, game);
        input.endFrame();
        game.update(dt);
    }
    input.frame({KEY_ESCAPE});
    for (int k = 0; k < 600 && !game.levelOver; ++k) {
        game.update(dt);
        input.frame({});
    }
}

int runScreens(const Options& opt) {
    std::string docs;
    if (!bench::prepareProgram(bench::gameDataFolder(opt.data), docs)) return 2;
    FILE* out = bench::figuresOutput(docs, "frame_bench.log");
    if (!out) return 2;
    dInitODE2(0);
    int rc = 0;
    {
        Qor::SmartPtr<Qor::Device> device = startEngine();
        if ((int)device->renderer->width != WIDTH || (int)device->renderer->height != HEIGHT) {
            std::fprintf(stderr, "the window is not %dx%d\n", WIDTH, HEIGHT);
            return 2;
        }
        auto* input = new vwtest::HeldKeysInput;
        delete device->input;
        device->input = input;

        // The loading steps lay out random things too (the rain streaks, say).
        Qor::qsrand(1);
        ScreenObjects objects;
        Shell shell(objects.screens());
        for (int k = 0; k < LoadingScreen::NUM_STEPS; ++k) loadStep(k, objects, shell);
        startMenus();
        shell = Shell(objects.screens());

        // From the device's own start, so the program's time of day is the same on every run.
        fakeNow = device->startTime;
        Qor::Device::readClock = &fakeClock;
        device->resetFrameLength();

        const std::vector<LevelChoice> levels = levelPerTier();
        if (levels.empty()) {
            std::fprintf(stderr, "no levels in the data package\n");
            return 2;
        }

        std::fprintf(out, "frame_bench: %dx%d, %d frames per screen after %d to settle; milliseconds\n", WIDTH,
                     HEIGHT, opt.frames, opt.warmup);
        std::fprintf(out, "  %-34s %8s %8s %8s %8s\n", "screen", "mean", "p99", "worst", "cpu");
        Bench bench(opt, shell, out);

        // Each screen starts from the same random state, whatever came before;
        // the beam's lightning keeps random values of its own, drawn at start-up
        // from the clock, so they are drawn again from the seed.
        unsigned seed = 20;
        auto reseed = [&seed]() {
            Qor::qsrand(seed++);
            FastLightning::setNumRandVars(100);
        };

        reseed();
        bench.screen("main menu");

        reseed();
        shell.goToScreen(SCREEN_PLAY_GAME_MENU);
        bench.screen("play-game menu");

        reseed();
        LevelSelect& browser = *objects.levelSelect;
        browser.dirStack = {DirItem{levels.front().tier, 0}};
        browser.updateItemList();
        browser.selectFileWithinCurrentDirectory(levels.front().path);
        shell.goToScreen(SCREEN_LEVEL_SELECT);
        bench.screen("level browser, preview");

        Game& game = *objects.game;
        for (const LevelChoice& level : levels) {
            reseed();
            shell.startFromBrowser(level.path, 1);
            bool rain = false;
            game.getBackground(level.path, rain);
            bench.screen("level " + level.tier + (rain ? " (rain)" : ""));
        }

        reseed();
        // The self-destruct key ends the last level; the level-end screen comes
        // over it once the explosion has played.
        bench.screen("level end over " + levels.back().tier,
                     [&](int f) { input->held = f == 0 ? std::set<int>{KEY_ESCAPE} : std::set<int>{}; });

        reseed();
        // A replay long enough for the timed frames at 6x, recorded without drawing.
        const LevelChoice& replayLevel = levels.front();
        recordReplay(game, *input, replayLevel.path, 6 * (opt.warmup + opt.frames) + 60);
        const std::string replay = globalResources()->namedReplaysRoot + "/Last Replay.rep";
        auto startReplay = [&]() {
            game.playReplay(replay);
            game.speed = 6;
        };
        shell.startFromBrowser(replay, 1);
        game.speed = 6;
        bench.screen("replay 6x, " + replayLevel.tier, [&](int) {
            input->held.clear();
            // A short replay starts again rather than leaving the screen.
            if (game.levelOver || !shell.isScreenActive(SCREEN_GAME)) {
                startReplay();
                shell.transition.cut(SCREEN_GAME);
            }
        });

        reseed();
        // Choose Profile at the bound the profile loader accepts.
        {
            ProfileManager& profiles = globalResources()->profileManager;
            const std::vector<PlayerProfile> kept = profiles.profiles;
            const int current = profiles.currentProfile;
            profiles.profiles.resize((size_t)ProfileLimits::MAX_PROFILES);
            for (size_t i = 0; i < profiles.profiles.size(); ++i)
                profiles.profiles[i].name = "Player " + std::to_string(i);
            PlayerSelectMenu& choose = *objects.playerSelectMenu;
            choose.state = PlayerSelectMenu::PLAYER_LIST;
            choose.reloadPlayers();
            choose.menu.reset();
            shell.goToScreen(SCREEN_PLAYER_SELECT);
            bench.screen("choose profile, 65536, top");
            choose.menu.selection = (int)choose.menu.items.size() - 2;
            choose.menu.jumpToSelection();
            bench.screen("choose profile, 65536, bottom");
            profiles.profiles = kept;
            profiles.currentProfile = current;
            choose.reloadPlayers();
        }

        reseed();
        Editor& editor = *objects.editor;
        if (bench::loadCave(editor.level, 3000, 16, 2, 60, 0)) {
            editor.camera = editor.level.getStart();
            editor.restartHistory();
            shell.goToScreen(SCREEN_EDITOR);
            bench.screen("editor, 3000-vertex level");
        } else {
            rc = 1;
        }

        Qor::Device::readClock = &Qor::Device::monotonicClock;
        orderlyExit();
    }
    dCloseODE();
    std::fclose(out);
    bench::removeFolder(docs);
    return rc;
}

int compareShots(const char* before, const char* after) {
    const std::vector<std::string> names = bench::listShots(before);
    if (names.empty()) {
        std::fprintf(stderr, "no screenshots in %s\n", before);
        return 1;
    }
    int rc = 0;
    std::printf("%-40s %10s\n", "screenshot", "PSNR dB");
    for (const std::string& name : names) {
        double psnr = 0;
        std::string error;
        if (!bench::ppmPsnr(std::string(before) + "/" + name, std::string(after) + "/" + name, psnr, error)) {
            std::printf("%-40s %10s  %s\n", name.c_str(), "-", error.c_str());
            rc = 1;
            continue;
        }
        const bool ok = psnr >= bench::MIN_PSNR_DB;
        if (std::isinf(psnr))
            std::printf("%-40s %10s\n", name.c_str(), "identical");
        else
            std::printf("%-40s %10.2f%s\n", name.c_str(), psnr, ok ? "" : "  below 40 dB");
        if (!ok) rc = 1;
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--compare" && i + 2 < argc) return compareShots(argv[i + 1], argv[i + 2]);
        if (a == "--frames" && hasValue) opt.frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--warmup" && hasValue) opt.warmup = std::max(0, std::atoi(argv[++i]));
        else if (a == "--shots" && hasValue) opt.shots = absolutePath(argv[++i]);
        else if (a == "--only" && hasValue) opt.only = argv[++i];
        else if (a == "--data" && hasValue) opt.data = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: frame_bench [--frames N] [--warmup N] [--shots DIR] [--data DIR] [--only TEXT]\n"
                         "       frame_bench --compare BEFORE_DIR AFTER_DIR\n");
            return 2;
        }
    }
    return runScreens(opt);
}
