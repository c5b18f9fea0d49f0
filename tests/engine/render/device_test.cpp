// The device without a window: the virtual screen, frame timing on a scripted
// clock, and the event pump (quit requests, latched wheel notches) on SDL's
// dummy video driver, whose event queue works without an X server.
#include "device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "fake_renderer.h"
#include "globalconfig.h"
#include "input.h"
#include "package.h"
#include "writefile.h"

using namespace Qor;

namespace {

uint64_t fakeNow = 0;
uint64_t fakeClock() { return fakeNow; }

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::readClock = &fakeClock;
        fakeNow = 5000000;  // arbitrary origin: every stamp is relative to it
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        dev.reset(new vwtest::HeadlessDevice());
    }
    void TearDown() override {
        dev.reset();
        SDL_Quit();
        Device::readClock = &Device::monotonicClock;
    }
    Device& device() { return *dev->device; }
    static void push(const SDL_Event& e) {
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 0);
    }
    static void pushQuit() {
        SDL_Event e;
        e.type = SDL_QUIT;
        push(e);
    }
    static void pushButton(Uint8 type, Uint8 button) {
        SDL_Event e;
        e.type = type;
        e.button.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.which = 0;
        e.button.x = e.button.y = 0;
        push(e);
    }
    static void pushKey(Uint8 type, SDLKey key) {
        SDL_Event e;
        e.type = type;
        e.key.type = type;
        e.key.which = 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = 0;
        e.key.keysym.sym = key;
        e.key.keysym.mod = KMOD_NONE;
        e.key.keysym.unicode = 0;
        push(e);
    }
    std::unique_ptr<vwtest::HeadlessDevice> dev;
};

}  // namespace

TEST(DeviceVirtualScreen, HeightIsFixedAndWidthFollowsAspectWithA4To3Floor) {
    struct Case {
        int w, h;
        float fakeWidth;
    } cases[] = {
        {640, 480, 1023.0f},     {800, 600, 1023.0f},  {1024, 768, 1023.0f},  {1280, 1024, 1023.0f},
        {1280, 800, 1227.8f},    {1440, 900, 1227.8f}, {1680, 1050, 1227.8f}, {1280, 720, 1364.333f},
        {1920, 1080, 1364.333f}, {1366, 768, 1365.0f}, {500, 1000, 1023.0f},
    };
    Device d;
    for (const Case& c : cases) {
        d.updateFakeSize(c.w, c.h);
        EXPECT_NEAR(d.fakeWidth, c.fakeWidth, 0.001f) << c.w << "x" << c.h;
        EXPECT_EQ(d.fakeHeight, 767.0f);
        EXPECT_FLOAT_EQ(d.fakeAspect, d.fakeWidth / 767.0f);
    }
}

TEST_F(DeviceTest, FirstFrameIsAlmostZeroThenRealTimeBetweenFrames) {
    EXPECT_EQ(device().frameLength, 0.0f);
    fakeNow += 3000000;  // loading before the first frame does not count
    EXPECT_TRUE(device().endFrame());
    EXPECT_EQ(device().frameLength, 0.0f);
    fakeNow += 16667;
    device().endFrame();
    EXPECT_NEAR(device().frameLength, 0.016667f, 1e-6);
    fakeNow += 2000000;  // a long frame is reported as it was, not clamped
    device().endFrame();
    EXPECT_FLOAT_EQ(device().frameLength, 2.0f);
    EXPECT_EQ(dev->renderer->swaps, 3);
}

TEST_F(DeviceTest, ResetFrameLengthMeasuresFromThatMoment) {
    device().endFrame();
    fakeNow += 1500000;
    device().resetFrameLength();
    device().endFrame();
    EXPECT_EQ(device().frameLength, 0.0f);
    fakeNow += 250;
    EXPECT_EQ(device().getTimeUS(), 1500250u);
}

// Animations read the same clock as the frame lengths, so a frame of 1/60 s
// moves them by 1/60 s whatever the wall clock did.
TEST_F(DeviceTest, MillisecondTimeIsTheFrameClockSinceTheDeviceStarted) {
    EXPECT_EQ(device().getTime(), 0u);
    fakeNow += 2500400;
    EXPECT_EQ(device().getTime(), 2500u);
    fakeNow += 16667;
    EXPECT_EQ(device().getTime(), 2517u);
}

TEST_F(DeviceTest, FramesPerSecondIsRenewedAboutOnceASecond) {
    device().endFrame();
    for (int i = 0; i < 59; ++i) {
        fakeNow += 16000;
        device().endFrame();
    }
    EXPECT_EQ(device().fps, 0) << "less than a second has passed";
    fakeNow += 56000;  // 60 frames in exactly one second
    device().endFrame();
    EXPECT_FLOAT_EQ(device().fps, 60);
    for (int i = 0; i < 20; ++i) {
        fakeNow += 50000;
        device().endFrame();
    }
    EXPECT_FLOAT_EQ(device().fps, 20);
}

TEST_F(DeviceTest, QuitDrainsTheWholeQueueAndIsReportedOnce) {
    pushQuit();
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP);  // queued behind the quit
    EXPECT_FALSE(device().endFrame());
    SDL_Event e;
    EXPECT_EQ(SDL_PollEvent(&e), 0) << "the queue must be empty";
    EXPECT_TRUE(device().input->keyDown(Input::WHEEL_UP)) << "events after the quit are still handled";
    EXPECT_TRUE(device().endFrame());
}

TEST_F(DeviceTest, WheelNotchIsLatchedForExactlyOneFrame) {
    // Two notches up in one frame: the button goes down and up within the batch.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN);
    device().endFrame();
    Input& in = *device().input;
    EXPECT_TRUE(in.keyDown(Input::WHEEL_UP));
    EXPECT_TRUE(in.keyDown(Input::WHEEL_DOWN));
    EXPECT_TRUE(in.keyDown()) << "a wheel notch counts as a held slot";
    EXPECT_TRUE(in.keyPressed(Input::WHEEL_UP));
    EXPECT_FALSE(in.keyPressed(Input::WHEEL_UP)) << "one notch, one edge";
    EXPECT_TRUE(in.keyPressed()) << "the wheel-down edge is still pending";
    EXPECT_FALSE(in.keyPressed());
    device().endFrame();
    EXPECT_FALSE(in.keyDown(Input::WHEEL_UP));
    EXPECT_FALSE(in.keyDown(Input::WHEEL_DOWN));
    EXPECT_FALSE(in.keyDown());
}

// SDL's own key table never saw these (pushed events do not touch it): keys
// and buttons that went down and up again between two frames.
TEST_F(DeviceTest, KeysAndButtonsTappedBetweenFramesArePressedOnceInTheNextFrame) {
    Input& in = *device().input;
    device().endFrame();
    pushKey(SDL_KEYDOWN, SDLK_q);
    pushKey(SDL_KEYUP, SDLK_q);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    pushKey(SDL_KEYDOWN, SDLK_u);
    pushKey(SDL_KEYUP, SDLK_u);
    device().endFrame();
    EXPECT_TRUE(in.keyDown(SDLK_q));
    EXPECT_TRUE(in.keyPressed(SDLK_q));
    EXPECT_TRUE(in.keyPressed(SDLK_u));
    EXPECT_TRUE(in.keyPressed(Input::MOUSE_LEFT));
    EXPECT_FALSE(in.keyPressed(Input::WHEEL_UP)) << "a click is no wheel notch";
    EXPECT_FALSE(in.keyPressed());
    device().endFrame();
    EXPECT_FALSE(in.keyDown());
    EXPECT_TRUE(in.keyReleased(SDLK_q));
    EXPECT_FALSE(in.keyPressed());
}

TEST_F(DeviceTest, KeysReachTheInputThroughEndFrame) {
    dev->input->held = {SDLK_LEFT};
    device().endFrame();
    EXPECT_TRUE(device().input->keyPressed(SDLK_LEFT));
    device().endFrame();
    EXPECT_TRUE(device().input->keyDown(SDLK_LEFT));
    EXPECT_FALSE(device().input->keyPressed(SDLK_LEFT));
    dev->input->held.clear();
    device().endFrame();
    EXPECT_TRUE(device().input->keyReleased(SDLK_LEFT));
}

TEST(DeviceGlobal, GlobalDeviceIsTheOneSetUp) {
    vwtest::HeadlessDevice d;
    EXPECT_EQ(globalDevice(), d.device.get());
}

// Engine objects are released through base pointers.
TEST(VirtualDestructors, ClassesWithVirtualFunctionsHaveThem) {
    EXPECT_TRUE(std::has_virtual_destructor<Input>::value);
    EXPECT_TRUE(std::has_virtual_destructor<Package>::value);
    EXPECT_TRUE(std::has_virtual_destructor<WriteFile>::value);
    EXPECT_TRUE(std::has_virtual_destructor<Renderer>::value);
    EXPECT_TRUE(std::has_virtual_destructor<Texture>::value);
}

TEST(VirtualDestructors, DerivedInputIsDestroyedWholeThroughItsBase) {
    static int destroyed = 0;
    struct Counting : Input {
        ~Counting() override { ++destroyed; }
    };
    Input* in = new Counting();
    delete in;
    EXPECT_EQ(destroyed, 1);
}

// Without any usable video driver the program ends with its message instead of
// crashing inside SDL.
TEST(DeviceDeathTest, NoVideoDriverEndsWithTheVideoMessage) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            g_config.defaultInt("Sound", "frequency", 44100);
            createDevice(320, 240, false);
        },
        testing::ExitedWithCode(1), "Unable to initialize video");
}
