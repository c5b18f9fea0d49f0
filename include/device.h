#pragma once
// The engine's root object, one per run: the renderer, the input state, the file
// system, the frame clock and the virtual screen (767 units high, at least 1023
// wide, y up) on which the 2-D pass is laid out.
#include <cstdint>

#include "smartptr.h"

namespace Qor {

class Renderer;
class RendererOpenGL;
class Input;
class FileNinja;

class Device {
public:
    // Start stamp taken now; no renderer, input or file system yet.
    Device();
    // Deletes the renderer (which shuts SDL down), the input, the file system.
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Virtual screen from a window size: 767 high, width (w / h) * 768 - 1 but at
    // least 1023.
    void updateFakeSize(int width, int height);
    // Milliseconds since the device was created, on the clock that measures the
    // frames, so every animation keeps to the same time.
    uint32_t getTime() const;
    // Microseconds since the device was created.
    uint64_t getTimeUS() const;
    // The next frame length is measured from now.
    void resetFrameLength();
    // Swaps, drains the event queue (latching wheel notches), advances the input
    // and measures the frame (and, about once a second, fps). False when the
    // window was asked to close.
    bool endFrame();

    // The clock, in microseconds: CLOCK_MONOTONIC, or SDL's ticks when that
    // cannot be read. Replaceable so frame timing can be tested exactly.
    static uint64_t (*readClock)();
    static uint64_t monotonicClock();

    Renderer* renderer = nullptr;
    RendererOpenGL* rendererGL = nullptr;
    Input* input = nullptr;
    FileNinja* fileNinja = nullptr;
    uint64_t startTime = 0;
    uint64_t lastFrameTime = 0;
    float frameLength = 0;
    bool firstFrame = true;
    float fakeWidth = 1023;
    float fakeHeight = 767;
    float fakeAspect = 1023.0f / 767.0f;
    // Frames per second over the last second or so; 0 until the first second has
    // passed. The shell shows it.
    float fps = 0;

private:
    uint64_t fpsStart = 0;
    int fpsFrames = 0;
};

// Set by createDevice before the renderer is built (so its constructor may use
// globalDevice()); never cleared.
extern Device* g_device;
Device* globalDevice();

// Builds the device: virtual screen, OpenGL renderer (SDL, audio, video mode with
// the 640x480 fallback), input, empty file system. Ends the process when no video
// mode at all can be set.
SmartPtr<Device> createDevice(int width, int height, bool fullscreen);

}  // namespace Qor
