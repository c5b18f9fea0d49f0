/*
 * Runs the logic of the two-page play screen and gathers its best-times rows. Control is split:
 * update reads the keys, changes the page and returns the result, while advance, run from draw,
 * moves the slide, the start timer and the fades. Each depends on the other: update picks which
 * page's keys count by the slide position, and can report a tier once advance has carried the
 * timer past 1. The saved-run question also sits in advance, which holds the timer still until the
 * player answers.
 */
#include "playgamemenu.h"

#include <algorithm>

#include "device.h"
#include "difficultybox.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "input.h"
#include "keybindings.h"
#include "levelhashtable.h"
#include "playerprofile.h"
#include "profilemanager.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "utils.h"

namespace {

const float ICON_GROWTH = 3;  // scale per second
const float MAX_SCALE = 1.2f;
const float MIN_SCALE = 1.0f;
const float SLIDE_SPEED = 1.7f;

const char* const TIER_ICONS[6] = {
    "media/textures/Tutorials_icon.png", "media/textures/Noob_icon.png",  "media/textures/Medium_icon.png",
    "media/textures/Gosu_icon.png",      "media/textures/Zesty_icon.png", "media/textures/Psycho_icon.png",
};

// Clamps at both ends, so a long frame cannot overshoot. The full way from 1.0 to 1.2 takes about
// 0.07 seconds.
void grow(float& scale, bool highlighted, float dt) {
    if (highlighted) scale = std::min(MAX_SCALE, scale + ICON_GROWTH * dt);
    else scale = std::max(MIN_SCALE, scale - ICON_GROWTH * dt);
}

bool pressed(int key) { return Qor::globalDevice()->input->keyPressed(key); }

}  // namespace

PlayGameMenu::PlayGameMenu() {
    textBoxTexture = frontend::texture("media/textures/tutorialtextbox.png");
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
    sunFlareTexture = frontend::textureNoMipMaps("media/textures/sunflare.png");
    mainGameIcon = frontend::textureNoMipMaps("media/textures/Maingame_icon.png");
    levelSelectIcon = frontend::textureNoMipMaps("media/textures/Levelselect_icon.png");
    for (int i = 0; i < 6; ++i) {
        difficultyIcons[i] = frontend::textureNoMipMaps(TIER_ICONS[i]);
        // These raw pointers hold no reference of their own, which is why the destructor has to
        // clear them.
        d_t[i] = difficultyIcons[i].get();
    }
    scoreTexture = frontend::texture("media/textures/score.png");
    continueMenu.items.clear();
    // Dark blue rows on the dark panel the tip box and the continue screen
    // share: each row sits on a plate.
    continueMenu.addMenuItem("Continue", 1, MENU_BLUE);
    // The ids matter, not the row order: loadSave looks for id 1, and advance takes either id as
    // an answer.
    continueMenu.addMenuItem("Start New", 0, MENU_BLUE);
}

// Clears just the entries that still point at this menu's icons, so pointers set since by another
// instance survive. The body runs before the members are destroyed, so the comparison still sees
// live icons.
PlayGameMenu::~PlayGameMenu() {
    for (int i = 0; i < 6; ++i)
        if (d_t[i] == difficultyIcons[i].get()) d_t[i] = nullptr;
}

// An unchanged level must leave the highlight alone, since this is called every visible frame. On
// a change, going back to tier 0 keeps the highlight within the unlocked range.
void PlayGameMenu::setMaxDifficultyLevel(int level) {
    level = std::max(0, std::min(5, level));
    if (level != maxDifficulty) {
        maxDifficulty = level;
        chosenDifficulty = 0;
    }
}

// A level index of -1 marks a tier without a saved run. The range check protects the index into
// the saves.
bool PlayGameMenu::savedRunOfChosenTier() {
    ResourceList* r = globalResources();
    if (!r || chosenDifficulty < 0 || chosenDifficulty > 5) return false;
    return r->profileManager.getCurrentProfile().saves[chosenDifficulty].levelIndex != -1;
}

// Asks the profile again instead of hasSavedGame, which is already cleared when the player answers
// and when update returns the tier.
bool PlayGameMenu::loadSave() {
    if (!savedRunOfChosenTier()) return false;
    const int sel = continueMenu.selection;
    return sel >= 0 && sel < (int)continueMenu.items.size() && continueMenu.items[sel].id == 1;
}

void PlayGameMenu::moveTier(int to) {
    chosenDifficulty = to;
    frontendMenuSound(0, 1.0f);
    restartHighlightPulse();
}

// Does nothing while STARTING, so the box sizes stay frozen during the start sequence.
void PlayGameMenu::animate(float dt) {
    if (state == MODE_PAGE) {
        grow(mainGameIconScale, !levelSelectChosen, dt);
        grow(levelSelectIconScale, levelSelectChosen, dt);
    } else if (state == TIER_PAGE) {
        for (int i = 0; i <= maxDifficulty; ++i) grow(boxScale[i], i == chosenDifficulty, dt);
    }
}

int PlayGameMenu::update(float dt) {
    if (state == STARTING) {
        if (startTimer > 1.0f) {
            hasSavedGame = false;
            panelFade = 0;
            return chosenDifficulty;
        }
        // Backing out leaves startTimer where it is; advance then runs it down, which plays the
        // start sequence backwards.
        if (pressed(KEY_ESCAPE)) {
            state = TIER_PAGE;
            animate(dt);
        }
        return -1;
    }

    // Between 0.3 and 0.7 neither page takes keys, so a press in mid-slide does nothing.
    if (pageSlide < 0.3f) {
        // Leaving needs the page fully at rest, so a second Escape during the slide back from the
        // tier page does not drop to the main menu.
        if (pressed(KEY_ESCAPE) && pageSlide == 0) {
            state = MODE_PAGE;
            frontendMenuSound(1, 1.0f);
            return -2;
        }
        if (pressed(KEY_RETURN)) {
            frontendMenuSound(1, 1.0f);
            if (levelSelectChosen) return -3;
            state = TIER_PAGE;
        }
        if (levelSelectChosen && pressed(KEY_LEFT)) {
            levelSelectChosen = false;
            frontendMenuSound(0, 1.0f);
        }
        if (!levelSelectChosen && pressed(KEY_RIGHT)) {
            levelSelectChosen = true;
            frontendMenuSound(0, 1.0f);
        }
    } else if (pageSlide > 0.7f) {
        if (pressed(KEY_RETURN)) {
            frontendMenuSound(1, 1.0f);
            startTimer = 0;
            state = STARTING;
            panelFade = 0;
            hasSavedGame = savedRunOfChosenTier();
            if (!continueMenu.items.empty()) {
                continueMenu.selection = 0;
                continueMenu.jumpToSelection();
            }
        }
        if (pressed(KEY_ESCAPE)) {
            frontendMenuSound(1, 1.0f);
            state = MODE_PAGE;
        }
        // Both directions wrap within the unlocked tiers: with maxDifficulty 2, left from 0 gives
        // 2 and right from 2 gives 0.
        if (pressed(KEY_LEFT)) moveTier(chosenDifficulty == 0 ? maxDifficulty : chosenDifficulty - 1);
        if (pressed(KEY_RIGHT)) moveTier(chosenDifficulty >= maxDifficulty ? 0 : chosenDifficulty + 1);
        // Follows the grid of drawTierBoxes: tier 0, then 1 and 2, then 3 to 5. From tier 2 it
        // goes to 4, or to 3 when that is the last one unlocked; -1 means no move and no sound.
        if (pressed(KEY_DOWN)) {
            int to = -1;
            switch (chosenDifficulty) {
            case 0: if (maxDifficulty > 0) to = 1; break;
            case 1: if (maxDifficulty > 2) to = 3; break;
            case 2: to = maxDifficulty > 3 ? 4 : (maxDifficulty > 2 ? 3 : -1); break;
            default: break;
            }
            if (to >= 0) moveTier(to);
        }
        if (pressed(KEY_UP)) {
            int to = -1;
            switch (chosenDifficulty) {
            case 1: case 2: to = 0; break;
            case 3: to = maxDifficulty == 3 ? 2 : 1; break;
            case 4: case 5: to = 2; break;
            default: break;
            }
            if (to >= 0) moveTier(to);
        }
    }
    animate(dt);
    return -1;
}

void PlayGameMenu::advance(float dt) {
    Qor::Input* in = Qor::globalDevice()->input;
    pulse += pulseSpeed * dt;
    if (pulse >= 1) {
        pulse = 1;
        // Sets the sign instead of flipping it: with a dt of 0 at the limit, a flip would send the
        // pulse the wrong way.
        pulseSpeed = -std::abs(pulseSpeed);
    } else if (pulse <= 0) {
        pulse = 0;
        pulseSpeed = std::abs(pulseSpeed);
    }

    if (state == MODE_PAGE) pageSlide = std::max(0.0f, pageSlide - SLIDE_SPEED * dt);
    else pageSlide = std::min(1.0f, pageSlide + SLIDE_SPEED * dt);

    const bool hurry = in->keyDown(KEY_RETURN);
    if (state == STARTING) {
        if (startTimer < 1.0f) startTimer += (hurry ? 2.25f : 1.5f) * dt;
        // Tracks the panel's opening, so that a fade-out begins from the opacity reached.
        if (hasSavedGame && startTimer > 0.3f) panelFade = startTimer < 0.5f ? startTimer - 0.3f : 0.2f;
        if (hasSavedGame && startTimer > 0.5f) {
            const int chosen = continueMenu.update(dt);
            // Pins the timer at 0.5 while the question is open. After an answer it runs on from
            // there, and loadSave later tells which answer it was.
            startTimer = 0.5f;
            if (chosen == 0 || chosen == 1) hasSavedGame = false;
        }
    } else {
        startTimer = std::max(0.0f, startTimer - 2.5f * dt);
    }
    if (!hasSavedGame && panelFade > 0) panelFade = std::max(0.0f, panelFade - (hurry ? 2.25f : 1.5f) * dt);
}

void PlayGameMenu::recalcDisplayScores(bool) {
    displayScores.clear();
    ResourceList* r = globalResources();
    if (!r) return;
    // Held for the whole walk; the rows are copies of the text, so drawing them needs no lock.
    ScoreDataLock lock;
    for (const MainGameScore& score : r->levelHashTable.mainGameScores) {
        // Takes the first ten matches in the table's own order and does no sorting here.
        if ((int)displayScores.size() >= MAX_SCORE_ROWS) break;
        if (score.difficulty != chosenDifficulty) continue;
        PlayerProfile who;
        who.GUID = score.playerGUID;
        // The name and the online bit both come out of the GUID, so no profile lookup is needed.
        who.parseGUID();
        const bool online = (who.online & 1) != 0;
        MainGameScoreDisplayInfo row;
        row.timeText = timeStr(score.time);
        row.nameText = Qor::BitmapFont::colorString(online ? Qor::Vector3(1, 0.9f, 0.2f)
                                                           : Qor::Vector3(0.95f, 0.95f, 0.87f)) +
                       who.name;
        displayScores.push_back(row);
    }
}
