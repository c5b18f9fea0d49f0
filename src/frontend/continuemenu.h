#pragma once
// The campaign's "GAME OVER" screen after a death with no lives left: it
// darkens the game view, asks "Continue?" (Yes or No) with the run's total
// time and continues, and warns that continuing costs 15 seconds. The music is
// turned down while it shows and back up as it fades out after Yes.
#include <cstdint>

#include "shipmenu.h"
#include "smartptr.h"
#include "texture.h"

class ContinueMenu : public ShipMenu {
public:
    enum State : int32_t { FADING_IN = 0, MENU = 1, FADING_OUT = 2 };
    // Results of update.
    enum Result : int32_t {
        NOTHING = -1,
        YES = 0,
        NO = 1,         // also Escape
        FADED_IN = 2,   // once per restart
        FADED_OUT = 3,  // every call once the fade-out is over
    };
    static constexpr int32_t PENALTY_MS = 15000;

    ContinueMenu();

    // A new visit: fade-in from black, "Yes" selected, the music base volume
    // read again from the configuration.
    // Once faded in, the keys wait for the question's first moments
    // (inputdelay.h).
    void restart(int totalTime, int continuesUsed);
    int update(float dt);
    void draw();

    // The drawing's alpha of the texts and the list.
    float textAlpha() const;
    // The black gradient: alpha at the centre line and at the side edges.
    void gradientAlphas(float& centre, float& edge) const;
    // "Continues Used: %d", or "Continues Used: A lot" above 99.
    static std::string continuesText(int continuesUsed);

    // The music volume call; replaceable so tests can listen.
    static void (*setMusic)(float volume);

    float fade = 0;
    float musicBaseVolume = 0.6f;
    int32_t state = FADING_IN;
    float fadeAtChoice = 0;
    Qor::SmartPtr<Qor::Texture> boxTexture;
    int32_t totalTime = 0;
    int32_t continuesUsed = 0;
};
