#pragma once
// The real program, started as a user starts it: from a folder holding its data
// package (laid out as ./run.sh lays it out), with a home and a documents folder
// of its own, under the test's own X server. It is driven from outside through
// that X server (XTest), as a player drives it: a key goes down, stays down
// until the program has drawn a frame that saw it, and comes up again. Every
// step waits on an event (a screenshot, a line printed, a window named, the
// program's end) up to one deadline (step_deadline.h), never a fixed pause.
//
// The proof that a frame saw a key is a screenshot: F8 goes down while the key
// is still held, and the screenshot file appears only once a frame has polled
// both. Those proof pictures are removed again; the pictures a test asks for
// are kept in "shots/" of the test's folder, beside each start's output
// ("output-N.txt") and the documents folder, so a failed test leaves them all.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "private_x_server.h"
#include "step_deadline.h"
#include "x_driver.h"

#include "software_gl_driver.h"
#include "temp_dir_test.h"
#include "utils.h"

namespace vwtest {

// A data package with one entry, for builds without the media tools: every
// texture, font and model is then missing, which the program survives.
inline bool writeMinimalPackage(const std::string& path) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!z) return false;
    zip_fileinfo info = {};
    const char text[] = "minimal package\n";
    bool ok = zipOpenNewFileInZip(z, "readme.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
              zipWriteInFileInZip(z, text, sizeof text - 1) == ZIP_OK && zipCloseFileInZip(z) == ZIP_OK;
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

// A screenshot as written by the program (24-bit BMP), read through SDL.
class Picture {
public:
    explicit Picture(const std::string& path) : surface(SDL_LoadBMP(path.c_str())) {}
    ~Picture() {
        if (surface) SDL_FreeSurface(surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool loaded() const { return surface != nullptr; }
    int width() const { return surface ? surface->w : 0; }
    int height() const { return surface ? surface->h : 0; }
    // The colour at (x, y), y counted from the top, as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        Uint8 r = 0, g = 0, b = 0;
        if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
        const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                         x * surface->format->BytesPerPixel;
        Uint32 v = 0;
        for (int i = 0; i < surface->format->BytesPerPixel; ++i) v |= (Uint32)p[i] << (8 * i);
        SDL_GetRGB(v, surface->format, &r, &g, &b);
        return (uint32_t)r << 16 | (uint32_t)g << 8 | b;
    }
    // The share of pixels in the rectangle whose colour differs from `other`'s
    // by more than `tolerance` in some channel.
    double differenceIn(const Picture& other, int x0, int y0, int x1, int y1, int tolerance = 24) const {
        long differing = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t a = at(x, y), b = other.at(x, y);
                ++all;
                for (int s = 0; s < 24; s += 8)
                    if (std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) > tolerance) {
                        ++differing;
                        break;
                    }
            }
        return all ? (double)differing / (double)all : 0;
    }
    double difference(const Picture& other) const { return differenceIn(other, 0, 0, width(), height()); }

private:
    SDL_Surface* surface;
};

class ProgramRunTest : public TempDirTest {
protected:
    std::string start, home, docs, root;
    pid_t pid = -1;
    int starts = 0;  // programs started so far; output-N.txt belongs to the Nth
    int shots = 0;
    // A journey starts with a home of its own too (no caches of earlier runs).
    bool ownHome = false;
    // The frames a second the program may draw at most (the game's FrameCap),
    // as a 60 Hz display paces a player's: every step here waits on the
    // program's clock or word, and the frames it would draw beyond that only
    // take processors from the tests beside this one. 0: none, as a player
    // with vertical sync off runs it, hundreds of frames a second, where a
    // key held for a moment spans many frames and a tap only one.
    unsigned frameRate = 60;
    PrivateXServer xServer;
    XDriver x;

    static constexpr const char* SMALL_WINDOW =
        "[Video]\nfullscreen=0\nwidth=640\nheight=480\nvsync=0\n[Sound]\nmode=5\n";
    // The program's window once loading is over, and while it loads.
    static constexpr const char* WINDOW_NAME = "Vaultwing";
    static constexpr const char* LOADING_WINDOW_NAME = "Vaultwing Loading";

    void SetUp() override {
        TempDirTest::SetUp();
        // An X server of its own: the keys typed go to this test's program
        // only, so program tests may run beside each other.
        ASSERT_TRUE(xServer.start()) << "Xvfb did not start";
        ASSERT_TRUE(x.open()) << "no XTest on the test's X server";
        start = path("game dir");
        home = path("home");
        docs = home + "/Documents";
        root = docs + "/Vaultwing";
        ASSERT_TRUE(createDirectories(start));
        ASSERT_TRUE(createDirectories(root));
        ASSERT_TRUE(createDirectories(path("shots")));
        // A small window: full screen has no meaning under Xvfb.
        ASSERT_TRUE(writeFile(root + "/config.ini", SMALL_WINDOW));
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        x.close();
        xServer.stop();
        TempDirTest::TearDown();
    }

    void providePackage() {
#ifdef VW_GAMEDATA
        ASSERT_EQ(symlink(VW_GAMEDATA "/data.dat", (start + "/data.dat").c_str()), 0);
        ASSERT_EQ(symlink(VW_GAMEDATA "/media", (start + "/media").c_str()), 0);
#else
        ASSERT_TRUE(writeMinimalPackage(start + "/data.dat"));
#endif
    }

    // The output (standard output and error) of the current start.
    std::string outputPath() const { return path("output-" + std::to_string(starts) + ".txt"); }
    std::string output() const { return readFile(outputPath()); }

    void launch() {
        ++starts;
        const std::string out = outputPath();
        // What this process has yet to write would go out a second time
        // from the child, whose standard output is reopened before exec.
        std::fflush(nullptr);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(start.c_str()) != 0) _exit(120);
            if (ownHome) setenv("HOME", home.c_str(), 1);
            setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (frameRate > 0)
                setenv("VW_TEST_FRAME_RATE", std::to_string(frameRate).c_str(), 1);
            else
                unsetenv("VW_TEST_FRAME_RATE");
            // As in the test programs: Mesa's software driver stays loaded to the
            // end, so the leak checker can name what it keeps until exit. The
            // output goes out line by line, so a test can follow it. The
            // frames shown are counted (framesASecond).
            std::string preload;
            for (const char* lib : {softwareGLDriver(), "/usr/libexec/coreutils/libstdbuf.so", frameCounter()})
                if (*lib && access(lib, R_OK) == 0) preload += (preload.empty() ? "" : ":") + std::string(lib);
            if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
            setenv("_STDBUF_O", "L", 1);
            if (!freopen(out.c_str(), "w", stdout)) _exit(121);
            dup2(fileno(stdout), 2);
            execl(VW_APP_EXE, VW_APP_EXE, (char*)nullptr);
            _exit(122);
        }
    }

    // Starts the program and waits for its window after loading; false when
    // none came.
    bool launchAndFocus() {
        launch();
        return pid > 0 && focusWindow();
    }

    // Waits until the program has a window named `name` (or a name beginning
    // with it); false when the deadline passed or the program ended first.
    bool waitForWindow(const std::string& name, bool prefix = false, double seconds = 90) {
        return StepDeadline(seconds).waitFor([&] { return x.findWindow(name, prefix) != 0 || exited(); }) &&
               !exited();
    }

    // Gives the program's window the keyboard, as a player clicks it after it
    // has been made anew (at start, or when the video mode changes).
    bool focusWindow() {
        // Loading lasts a few seconds; the window takes the name "Vaultwing"
        // when the first screen after it begins. A window that goes while it
        // is focused (SDL makes its windows anew at a mode set) is looked up
        // again.
        const StepDeadline deadline(90);
        return deadline.waitFor([&] {
            if (exited()) return true;
            const XDriver::WindowId w = x.findWindow(WINDOW_NAME);
            return w != 0 && x.focus(w);
        }) && !exited();
    }

    // What a step that saw no frame met: a program still running (but too slow
    // or stuck), or one that has ended, and how.
    std::string programState() {
        if (pid <= 0) return "no program running";
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return "the program runs but drew no frame";
        pid = -1;
        return WIFEXITED(status) ? "the program exited with " + std::to_string(WEXITSTATUS(status))
                                 : "the program was killed by signal " + std::to_string(WTERMSIG(status));
    }

    // How long an ending program may take at most: its leak check at exit
    // alone can take many seconds on a loaded machine.
    static constexpr double EXIT_SECONDS = 120;

    // The exit status, or -1 when the program had not ended after `seconds`.
    int waitForExit(double seconds = EXIT_SECONDS) {
        int code = -1;
        StepDeadline(seconds).waitFor([&] {
            int status = 0;
            if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return false;
            pid = -1;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        });
        return code;
    }

    // Closes the window (SDL turns SIGTERM into a close request); the exit status.
    int closeWindow() {
        if (pid <= 0 || kill(pid, SIGTERM) != 0) return -1;
        return waitForExit();
    }

    void killHard() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    // The frames a second the current start showed on average, from its
    // first frame to its last (frame_counter.c prints them when it ends in
    // order); 0 when it has not.
    double framesASecond() const {
        const std::string out = output();
        const size_t at = out.rfind("frame counter: ");
        unsigned long frames = 0;
        double seconds = 0;
        if (at == std::string::npos ||
            std::sscanf(out.c_str() + at, "frame counter: %lu frames in %lf s", &frames, &seconds) != 2 ||
            seconds <= 0)
            return 0;
        return (double)frames / seconds;
    }

    bool logHas(const std::string& text) { return readFile(root + "/log.txt").find(text) != std::string::npos; }

    // Waits until the current start's output holds `text` after byte `from`.
    bool waitForOutput(const std::string& text, double seconds = 60, size_t from = 0) {
        return StepDeadline(seconds).waitFor(
            [&] {
                const std::string out = output();
                return out.size() > from && out.find(text, from) != std::string::npos;
            },
            std::chrono::milliseconds(100));
    }

    // A gesture's own length (a hold, a tap, a double click), never a wait
    // for the program.
    static void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

    // X key names: "Return", "Escape", "Up", "space", "a", "F8", ...
    bool keyDown(const std::string& key) { return x.key(key, true); }
    bool keyUp(const std::string& key) { return x.key(key, false); }

    // Holds `key` until a frame has seen it (and at least `seconds`, for a
    // hold the game measures), then lets go; false when no frame came.
    // The proof is a screenshot taken while it is held: F8 goes down after
    // it, so the frame that saw F8 saw the key. The key comes up with F8, and
    // the frames that must see F8 up before its next press see the key up
    // too: the program polls the keys once a frame, and a release and the
    // next press of the same key between two frames would read as one long
    // hold.
    bool press(const std::string& key, double seconds = 0) {
        if (!keyDown(key)) return false;
        if (seconds > 0) pause(seconds);
        const Shot shot = shootReleasing(key);
        if (shot.file.empty()) return false;
        std::remove(shot.file.c_str());
        return shot.framesAfter;
    }
    // A key that ends the program: no frame after it can prove it was seen,
    // and a short press can fall between two slow frames, so it is held until
    // the program has gone (at most `seconds`). The exit status is left for
    // waitForExit.
    void pressToLeave(const std::string& key, double seconds = 10) {
        keyDown(key);
        StepDeadline(seconds).waitFor([&] { return exited(); });
        keyUp(key);
    }
    // Whether the program has ended, without collecting its status.
    bool exited() const {
        siginfo_t info{};
        return pid > 0 && waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    // Presses each character of `text` (lower-case letters, digits) in turn.
    bool typeText(const std::string& text) {
        for (char c : text)
            if (!press(std::string(1, c))) return false;
        return true;
    }
    // Holds `key` for `seconds`, with the proof that frames saw it.
    bool hold(const std::string& key, double seconds) { return press(key, seconds); }

    // Presses mouse `button` at pixel (x, y) of the window, held until a frame
    // has seen it, then lets go until a frame has seen that too: a press and
    // its release inside one slow frame would be no click at all, and the next
    // press must find the button up. False when no frame came.
    bool click(int px, int py, int button = 1) {
        if (!pointTo(px, py) || !x.button(button, true)) return false;
        const bool down = frameSeen();
        x.button(button, false);
        return frameSeen() && down;
    }
    // Two clicks of the left button at (x, y), each press and release held
    // for `seconds` so that a frame can see it, all within a double-click
    // time. A frame slower than that misses a part; the caller checks what
    // the double click did.
    bool doubleClick(int px, int py, double seconds = 0.1) {
        if (!pointTo(px, py)) return false;
        for (int i = 0; i < 2; ++i) {
            x.button(1, true);
            pause(seconds);
            x.button(1, false);
            if (i == 0) pause(seconds);
        }
        return true;
    }

    // A screenshot of the next frame, kept as shots/NN-<name>.bmp; its path, or
    // empty when the program drew none.
    std::string screenshot(const std::string& name) {
        const std::string taken = takeScreenshot();
        if (taken.empty()) return taken;
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++shots);
        const std::string kept = path("shots/" + std::string(number) + name + ".bmp");
        return rename(taken.c_str(), kept.c_str()) == 0 ? kept : std::string();
    }

    // F8 goes down and up as a player presses it; the program names the file
    // after the first free number, so with the folder emptied each time the
    // next one is always "screenshot.bmp". Waits until it is whole; its path,
    // or empty when no frame took it.
    std::string takeScreenshot() { return shootReleasing(std::string()).file; }
    // Proof, without a key, that the program has drawn frames from now on:
    // three drawings on the screen span two whole frames, each of which read
    // the keys; false when they took longer than `seconds`.
    bool framesDrawn(double seconds = 20) { return x.waitForDrawing(3, seconds * StepDeadline::scale()); }
    // Proof that the program drew a frame from now on, and read the keys for it.
    bool frameSeen() {
        const std::string file = takeScreenshot();
        if (file.empty()) return false;
        std::remove(file.c_str());
        return true;
    }

private:
    static const char* frameCounter() {
#ifdef VW_FRAME_COUNTER
        return VW_FRAME_COUNTER;
#else
        return "";
#endif
    }
    // A screenshot's path (empty when no frame took it), and whether frames
    // came after its F8 came up.
    struct Shot {
        std::string file;
        bool framesAfter = false;
    };
    // takeScreenshot, with `heldKey`, a key the caller holds (or none),
    // coming up with F8 once the picture is taken (or the last try failed).
    // A press the program took for something else (a key that ends its
    // attract replay, the keys of a level's last frame, which its end drops)
    // makes no picture: F8 is then pressed again once frames have shown that
    // one saw it.
    Shot shootReleasing(const std::string& heldKey) {
        const std::string file = root + "/Screenshots/screenshot.bmp";
        std::remove(file.c_str());
        const int tries = 3;
        Shot shot;
        for (int attempt = 1; attempt <= tries; ++attempt) {
            keyDown("F8");
            const bool made = waitForScreenshot(file);
            keyUp("F8");
            if (!heldKey.empty() && (made || attempt == tries)) keyUp(heldKey);
            // The next press of F8 must find it up in a frame first, or no
            // frame sees it go down again.
            shot.framesAfter = framesDrawn();
            if (made) {
                shot.file = file;
                break;
            }
        }
        return shot;
    }
    // The pointer to pixel (x, y) of the program's window.
    bool pointTo(int px, int py) {
        return StepDeadline(30).waitFor([&] {
            const XDriver::WindowId w = x.findWindow(WINDOW_NAME);
            return w != 0 && x.moveTo(w, px, py);
        });
    }
    // After F8 went down: true once the screenshot is whole; false once three
    // drawings (two whole frames, each of which read the keys) have come
    // without it, since the frame that takes a screenshot writes it before it
    // is shown, or when no frame came for 20 s.
    bool waitForScreenshot(const std::string& file) {
        const StepDeadline deadline(20);
        for (int drawings = 0; drawings < 3 && !deadline.passed();) {
            if (wholeBmp(file)) return true;
            if (x.waitForDrawing(1, 0.03)) ++drawings;
        }
        return wholeBmp(file);
    }
    // The program renames a finished picture into place, but a BMP's header
    // says its size, so a file cut short is caught all the same.
    static bool wholeBmp(const std::string& file) {
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) return false;
        unsigned char head[6] = {};
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return false;
        const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
        std::fclose(f);
        const uint32_t size = head[2] | head[3] << 8 | head[4] << 16 | (uint32_t)head[5] << 24;
        return read && head[0] == 'B' && head[1] == 'M' && (uint64_t)st.st_size >= size;
    }
};

}  // namespace vwtest
