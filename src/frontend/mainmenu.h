#pragma once
// The title screen: the scrolling background, a foreground overlay, the logo
// that drops into place the first time the menu is shown, and the list "Play
// Game", "Sync Scores", "Options", "Editor", "Exit". "Sync Scores" starts the
// score client's sync and shows its popup until the sync is over.
#include <cstdint>

#include "shipmenu.h"
#include "smartptr.h"
#include "syncscoresstatusrenderer.h"
#include "texture.h"

class MainMenu {
public:
    enum Choice { PLAY_GAME = 0, SYNC_SCORES = 1, OPTIONS = 2, EDITOR = 3, EXIT = 4 };
    enum State : int32_t { TAKING_INPUT = -1, SYNCING = 1 };
    static constexpr float LOGO_START_DROP = 130;

    MainMenu();

    // -1 nothing chosen (always while syncing), else the chosen id; 4 also
    // for Escape; 1 once, when the sync starts.
    int update(float dt);
    void draw(float dt);
    // The logo's fall by one frame of `frameLength` seconds.
    void dropLogo(float frameLength);

    int32_t state = TAKING_INPUT;
    ShipMenu menu;
    Qor::SmartPtr<Qor::Texture> foregroundTexture;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    Qor::SmartPtr<Qor::Texture> logoTexture;
    SyncScoresStatusRenderer statusPopup;
    float logoDrop = LOGO_START_DROP;
};
