/*
 * Sets up the renderer, input and file access under one owning device, and does the work between
 * frames. endFrame shows the finished picture, feeds the waiting SDL events to the input object
 * and then measures the frame. Times are microseconds counted from the device's construction,
 * taken through the replaceable readClock.
 */
#include "device.h"

#include <SDL.h>
#include <time.h>

#include "fileninja.h"
#include "input.h"
#include "renderer.h"
#include "rendereropengl.h"

namespace Qor {

// Does not own the device; the SmartPtr returned by createDevice does.
Device* g_device = nullptr;

namespace {

// Left, middle and right: the buttons that have slots of their own (the
// wheel's notches are latched apart).
bool isPlainButton(int button) { return button >= SDL_BUTTON_LEFT && button <= SDL_BUTTON_RIGHT; }
int buttonSlot(int button) { return Input::MOUSE_LEFT + button - SDL_BUTTON_LEFT; }
// A key number with a slot of its own; the slots above are the mouse's.
bool isKey(int sym) { return sym >= 0 && sym < Input::NUM_KEYS; }

}  // namespace

Device* globalDevice() { return g_device; }

uint64_t Device::monotonicClock() {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0)
        return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
    // Without the high-resolution clock, SDL's millisecond ticks do.
    return (uint64_t)SDL_GetTicks() * 1000u;
}

// A replacement clock must be in place before a Device is constructed, since startTime is read
// from it.
uint64_t (*Device::readClock)() = &Device::monotonicClock;

Device::Device() : startTime(readClock()) {}

Device::~Device() {
    delete renderer;
    delete input;
    delete fileNinja;
}

// Maps the window to a height of 768 units and at least 1024 across, stored as the largest
// coordinate. 1920x1080 gives a fakeWidth of about 1364.3; anything narrower than 4:3 stays at
// 1023.
void Device::updateFakeSize(int width, int height) {
    fakeHeight = 767.0f;
    float x = ((float)width / (float)height) * 768.0f - 1.0f;
    fakeWidth = x >= 1023.0f ? x : 1023.0f;
    fakeAspect = fakeWidth / 767.0f;
}

// The 32-bit millisecond count wraps after about 49.7 days.
uint32_t Device::getTime() const { return (uint32_t)(getTimeUS() / 1000u); }

uint64_t Device::getTimeUS() const { return readClock() - startTime; }

// Call after a long pause, such as loading, to keep it out of the next frameLength.
void Device::resetFrameLength() { lastFrameTime = getTimeUS(); }

// Returns false once a quit event has been seen.
bool Device::endFrame() {
    if (renderer) renderer->swapBuffers();
    bool result = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            if (event.button.button == SDL_BUTTON_WHEELUP) input->wheelUp = true;
            if (event.button.button == SDL_BUTTON_WHEELDOWN) input->wheelDown = true;
            if (isPlainButton(event.button.button)) input->latchPress(buttonSlot(event.button.button));
        } else if (event.type == SDL_MOUSEBUTTONUP) {
            if (isPlainButton(event.button.button)) input->latchRelease(buttonSlot(event.button.button));
        } else if (event.type == SDL_KEYDOWN) {
            if (isKey(event.key.keysym.sym)) input->latchPress((int)event.key.keysym.sym);
        } else if (event.type == SDL_KEYUP) {
            if (isKey(event.key.keysym.sym)) input->latchRelease((int)event.key.keysym.sym);
        } else if (event.type == SDL_QUIT) {
            result = false;  // keep draining: the rest of the queue is stale otherwise
        }
    }
    input->endFrame();
    bool counted = !firstFrame;  // the first frame only starts the clock
    if (firstFrame) {
        lastFrameTime = getTimeUS();
        fpsStart = lastFrameTime;
        fpsFrames = 0;
        firstFrame = false;
    }
    uint64_t now = getTimeUS();
    // On the first frame the start was set just above, so its length comes out near zero.
    frameLength = (float)((double)(now - lastFrameTime) / 1000000.0);
    lastFrameTime = now;
    if (counted) ++fpsFrames;
    // Averages over at least a second: 90 frames in 1.5 seconds give 60.
    if (now - fpsStart >= 1000000u) {
        fps = (float)((double)fpsFrames * 1000000.0 / (double)(now - fpsStart));
        fpsStart = now;
        fpsFrames = 0;
    }
    return result;
}

SmartPtr<Device> createDevice(int width, int height, bool fullscreen) {
    SmartPtr<Device> device(smartNew<Device>());
    // Published before the parts are built, so code that runs during their construction can
    // already find the device.
    g_device = device.get();
    device->updateFakeSize(width, height);
    RendererOpenGL* gl = new RendererOpenGL(width, height, fullscreen);
    // Both pointers name the same object; the destructor deletes it through renderer alone.
    device->rendererGL = gl;
    device->renderer = gl;
    device->input = new Input();
    device->fileNinja = new FileNinja();
    return device;
}

}  // namespace Qor
