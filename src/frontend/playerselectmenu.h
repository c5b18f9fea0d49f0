#pragma once
// The player select screen: choose the current profile, add a local profile,
// create an online profile on the score server or retrieve one, and remove
// profiles. A small state machine over one list, one text entry (name, then
// password), the server popup and two tips. Online players show yellow, local
// ones pale grey. Nothing resets it between visits.
#include <cstdint>
#include <string>

#include "mainmenutextenter.h"
#include "shipmenu.h"
#include "smartptr.h"
#include "syncscoresstatusrenderer.h"
#include "texture.h"
#include "tiptextbox.h"

// The game's web site, named in the tips.
extern const char* const GAME_WEBSITE;

class PlayerSelectMenu {
public:
    enum State : int32_t {
        PLAYER_LIST = 0,
        PLAYER_ADD = 1,
        PLAYER_ENTER_NAME = 2,
        PLAYER_ENTER_PASSWORD = 3,
        PLAYER_REMOVE = 4,
        PLAYER_CONFIRM_REMOVE = 5,
        PLAYER_COMMUNICATING = 6,
    };
    // Row ids.
    enum Row : int32_t {
        ROW_GO_BACK = -2,
        ROW_ADD_PLAYER = -3,
        ROW_REMOVE_PLAYER = -4,
        ROW_CREATE_LOCAL = -5,
        ROW_CREATE_ONLINE = -4,
        ROW_RETRIEVE_ONLINE = -3,
        ROW_NO = -5,
        ROW_YES = -6,
    };

    // Needs the loaded profile list.
    PlayerSelectMenu();

    // 0 when the player leaves the screen, else -1.
    int update(float dt);
    // Draws the screen; while communicating it also runs the popup and
    // finishes the login.
    void draw(float dt);
    // The end of a login, once the popup has closed: back to the list after a
    // success ("profiles.dat" saved), else to the password entry. True when
    // popupClosed was.
    bool finishLogin(bool popupClosed);
    // Refills the list with the rows of the current state.
    void reloadPlayers();
    // Not empty and only allowed characters.
    static bool validText(const std::string& text);

    Qor::SmartPtr<Qor::Texture> foregroundTexture;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    ShipMenu menu;
    MainMenuTextEnter entry;
    int32_t state = PLAYER_LIST;
    int32_t removeIndex = 0;
    std::string pendingName;
    int32_t addChoice = 0;
    SyncScoresStatusRenderer statusPopup;
    int32_t savedSelection = 0;
    TipTextBox onlineTip;
    TipTextBox removeTip;

private:
    void backToList();
    void saveProfiles();
    // False when Escape ended the entry: nothing else acts in that frame.
    bool enterName(float dt);
    bool enterPassword(float dt);
};
