#pragma once
// The loading screen: the intro picture fades in from black through red, a row
// of ten boxes lights up while the loading steps run, and everything fades out
// again. Drawing only; the work of each step is the caller's.
#include <cstdint>

#include "smartptr.h"
#include "texture.h"

// One row of boxes, from the right edge of the virtual screen: box i is lit
// when i <= lastLitBox. Then waits until 80 ms have passed since its last
// return, which paces the loading screen.
void drawProgressBar(float lastLitBox, float boxCount, float brightness);

class LoadingScreen {
public:
    static constexpr int NUM_STEPS = 10;
    static constexpr uint32_t FADE_IN_MS = 1200;
    static constexpr uint32_t FADE_OUT_MS = 500;
    static constexpr uint32_t MINIMUM_MS = 2000;

    // Caption, 2-D matrices and the intro picture; then the fade-in.
    void begin();
    // Drains the event queue: false when the window was closed (the caller then
    // stops loading). Otherwise draws the frame of step k with boxes 0..k lit.
    bool step(int k);
    // Waits until at least MINIMUM_MS have passed since the first step, fades
    // out and releases the picture.
    void end();

private:
    void drawIntro(float red);

    Qor::SmartPtr<Qor::Texture> intro;
    uint32_t loadingStart = 0;
};
