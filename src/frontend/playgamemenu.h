#pragma once
// The screen between the main menu and play. Two pages slide into each other:
// the mode page (MAIN GAME, the campaign, or LEVEL SELECT, the level browser)
// and the tier page, a grid of the unlocked difficulty tiers beside the tier's
// best campaign times. Picking a tier runs a short start sequence; when the
// player has a saved run of that tier, a panel shows it and asks "Continue" or
// "Start New" first.
//
// The shell calls setMaxDifficultyLevel and draw every frame the screen is
// visible, then update while it is current; update returns -1 (stay), -2 (main
// menu), -3 (level browser) or the tier 0..5 to start.
#include <cstdint>
#include <string>
#include <vector>

#include "maingame.h"
#include "shipmenu.h"
#include "smartptr.h"
#include "texture.h"

// One row of the best-times panel.
struct MainGameScoreDisplayInfo {
    std::string timeText;
    std::string nameText;  // colour code, then the player's name
};

class PlayGameMenu {
public:
    enum State : int32_t { MODE_PAGE = 0, TIER_PAGE = 1, STARTING = 2 };
    static constexpr int MAX_SCORE_ROWS = 10;

    PlayGameMenu();
    ~PlayGameMenu();
    PlayGameMenu(const PlayGameMenu&) = delete;
    PlayGameMenu& operator=(const PlayGameMenu&) = delete;

    // Clamped to 0..5; a change puts the highlight back on tier 0.
    void setMaxDifficultyLevel(int level);
    // The player asked to continue the saved run of the chosen tier.
    bool loadSave();
    int update(float dt);
    // advance, then the drawing.
    void draw(float dt);
    // The per-frame animation and start-sequence step of draw, without drawing.
    void advance(float dt);
    // The ten best campaign times of the chosen tier.
    void recalcDisplayScores(bool unused);

    int32_t state = MODE_PAGE;
    float pageSlide = 0;
    float startTimer = 0;
    bool hasSavedGame = false;
    float panelFade = 0;
    Qor::SmartPtr<Qor::Texture> textBoxTexture;
    ShipMenu continueMenu;
    bool levelSelectChosen = false;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    Qor::SmartPtr<Qor::Texture> sunFlareTexture;
    Qor::SmartPtr<Qor::Texture> mainGameIcon;
    Qor::SmartPtr<Qor::Texture> levelSelectIcon;
    Qor::SmartPtr<Qor::Texture> difficultyIcons[6];
    Qor::SmartPtr<Qor::Texture> scoreTexture;
    float pulseSpeed = 1.9f;
    float pulse = 0.5f;
    float mainGameIconScale = 1.2f;
    float levelSelectIconScale = 1.0f;
    int32_t maxDifficulty = 5;
    int32_t chosenDifficulty = 0;
    float boxScale[6] = {1, 1, 1, 1, 1, 1};
    std::vector<MainGameScoreDisplayInfo> displayScores;
    // Only reads a tier's play order for the saved run's level name (again only
    // when the tier changes): the shared campaign run is never started from a
    // panel that is merely shown, since no run may outlive the campaign screens.
    MainGame tierOrder;

private:
    bool savedRunOfChosenTier();
    void moveTier(int to);
    void animate(float dt);
    void drawModePage();
    void drawTierPage();
    void drawBestTimes(float off);
    void drawTierBoxes(float off);
    void drawSavedGamePanel();
};
