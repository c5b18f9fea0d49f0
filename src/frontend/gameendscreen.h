#pragma once
// The congratulations after the last level of a campaign tier: over the
// scrolling background, "CONGRATULATIONS", "You have completed" and the tier's
// box, until Escape or Return.
#include <cstdint>

#include "inputdelay.h"
#include "smartptr.h"
#include "texture.h"

class GameEndScreen {
public:
    GameEndScreen();

    // The finished run; only the tier is shown. The keys wait for the screen's
    // first moments to pass (inputdelay.h).
    void setup(int difficulty, int totalTime, int continuesUsed);
    // 1 when Escape or Return was pressed this frame (Escape asked first) once
    // the delay is over, else 0.
    int update(float dt);
    void draw();

    Qor::SmartPtr<Qor::Texture> overlayTexture;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    int32_t difficulty = 0;
    int32_t totalTime = 0;
    float frameTime = 0;
    int32_t continuesUsed = 0;
    InputDelay inputDelay;  // holds the keys
};
