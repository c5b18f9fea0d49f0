/*
 * Runs the profile screen as a state machine: a main list, an add branch that asks for a name and
 * perhaps a password, and a remove branch with a confirmation. update moves between states on keys
 * and chosen rows, while draw rebuilds the rows for the current state, so many transitions only
 * set the state and leave the rows to the next draw. An online login starts in update but ends in
 * draw, when the status popup reports that it has closed. The name, the add choice and the index
 * to remove are kept in members between frames.
 */
#include "playerselectmenu.h"

#include <GL/gl.h>

#include "device.h"
#include "draw2d.h"
#include "frontendonline.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "input.h"
#include "keybindings.h"
#include "matrix4.h"
#include "menubackground.h"
#include "passworddigest.h"
#include "playerprofile.h"
#include "profilemanager.h"
#include "renderer.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "serverworkers.h"

const char* const GAME_WEBSITE = "vaultwing.example.org";

namespace {

const Qor::Vector3 COMMAND_COLOR = MENU_BLUE;
const Qor::Vector3 BACK_COLOR = MENU_RED;
// The tip built in the constructor calls these two colours yellow and gray, so change them
// together.
const Qor::Vector3 ONLINE_COLOR(1.0f, 0.9f, 0.2f);
const Qor::Vector3 LOCAL_COLOR(0.95f, 0.95f, 0.87f);
const char* const PROFILES_FILE = "profiles.dat";

ProfileManager& profiles() { return globalResources()->profileManager; }

bool pressed(int key) { return Qor::globalDevice()->input->keyPressed(key); }

}  // namespace

PlayerSelectMenu::PlayerSelectMenu() : entry(Qor::Vector2<float>(150, 360)) {
    // The state must be set before reloadPlayers, which picks the rows by it.
    state = PLAYER_LIST;
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
    foregroundTexture = frontend::textureNoMipMaps("media/textures/optionsforeground.png");
    reloadPlayers();
    menu.reset();
    menu.update(0.00001f);
    savedSelection = 0;
    // Rows scrolled up fade out below the title; the first row at rest stays
    // whole (its baseline lies near 572).
    menu.fadeStart = 575;
    menu.fadeEnd = 630;
    onlineTip.title = "Tip";
    onlineTip.text = std::string("Online players (yellow) are ranked worldwide on ") + GAME_WEBSITE +
                     ". Local players (gray) cannot compete online.";
    onlineTip.shown = false;
    removeTip.title = "Tip";
    removeTip.text = std::string("If you remove an online profile, you can still access it via ") + GAME_WEBSITE +
                     " or retrieve it from the Add Player menu.";
    removeTip.shown = false;
    // The same set that validText checks, so the field and the check on Return agree.
    entry.allowedChars = BRIMEL_ALLOWED_CHARS;
}

bool PlayerSelectMenu::validText(const std::string& text) {
    // An empty text counts as invalid, so Return on an empty field leaves the player in the entry.
    if (text.empty()) return false;
    for (char c : text)
        if (BRIMEL_ALLOWED_CHARS.find(c) == std::string::npos) return false;
    return true;
}

void PlayerSelectMenu::reloadPlayers() {
    menu.items.clear();
    menu.title.clear();
    // Held for the whole rebuild, because the list below is a reference to the shared profiles and
    // not a copy.
    ScoreDataLock lock;
    const std::vector<PlayerProfile>& list = profiles().profiles;
    auto addPlayer = [&](size_t i) {
        // A player row's id is its index in the profile list, whatever its position in the menu.
        // With three profiles the removal list has ids 1 and 2 at positions 0 and 1. Bit 0 of the
        // online field picks the colour.
        menu.addMenuItem(list[i].name, (int32_t)i, (list[i].online & 1) ? ONLINE_COLOR : LOCAL_COLOR);
    };
    switch (state) {
    case PLAYER_LIST:
        menu.addMenuItem("Add Player", ROW_ADD_PLAYER, COMMAND_COLOR);
        // With a single profile the removal list would hold nothing but "Go Back".
        if (list.size() > 1) menu.addMenuItem("Remove Player", ROW_REMOVE_PLAYER, COMMAND_COLOR);
        for (size_t i = 0; i < list.size(); ++i) addPlayer(i);
        menu.addMenuItem("Go Back", ROW_GO_BACK, BACK_COLOR);
        break;
    case PLAYER_ADD:
        menu.addMenuItem("Create Local Player", ROW_CREATE_LOCAL, COMMAND_COLOR);
        menu.addMenuItem("Create Online Player", ROW_CREATE_ONLINE, COMMAND_COLOR);
        menu.addMenuItem("Retrieve Online Player", ROW_RETRIEVE_ONLINE, COMMAND_COLOR);
        menu.addMenuItem("Go Back", ROW_GO_BACK, BACK_COLOR);
        break;
    case PLAYER_REMOVE:
        // Profile 0 (normally "Default") is never offered.
        for (size_t i = 1; i < list.size(); ++i) addPlayer(i);
        menu.addMenuItem("Go Back", ROW_GO_BACK, BACK_COLOR);
        break;
    case PLAYER_CONFIRM_REMOVE:
        menu.addMenuItem("No", ROW_NO, COMMAND_COLOR);
        menu.addMenuItem("Yes", ROW_YES, COMMAND_COLOR);
        if (removeIndex >= 0 && (size_t)removeIndex < list.size())
            menu.title = "Really remove " + list[removeIndex].name + "?";
        break;
    default:
        // The entry and communicating states have no rows, so the menu is left empty.
        break;
    }
}

void PlayerSelectMenu::saveProfiles() { profiles().save(PROFILES_FILE); }

void PlayerSelectMenu::backToList() {
    state = PLAYER_LIST;
    // The rows must be those of the main list before the saved position is compared with their
    // count. If the list has become too short for it, the selection stays as it was.
    reloadPlayers();
    if (savedSelection < (int32_t)menu.items.size()) {
        menu.selection = savedSelection;
        menu.jumpToSelection();
    }
}

// Escape ends an entry and the frame: a Return pressed with it would submit
// the field, which for the password holds the name put back.
bool PlayerSelectMenu::enterName(float dt) {
    if (pressed(KEY_ESCAPE)) {
        frontendMenuSound(1, 1.0f);
        menu.snapToSelection = true;
        state = PLAYER_ADD;
        return false;
    }
    // Anything but a Return keeps the state, and so does a Return on a text that validText
    // refuses.
    if (entry.update(dt) != 1) return true;
    pendingName = entry.text;
    if (!validText(pendingName)) return true;
    frontendMenuSound(1, 1.0f);
    if (addChoice == ROW_CREATE_LOCAL) {
        PlayerProfile fresh;
        fresh.name = pendingName;
        fresh.online = 0;
        // buildGUID takes no arguments, so the name and the online flag are filled in first. The
        // manager is then handed only the GUID, not this object.
        fresh.buildGUID();
        profiles().checkAddProfileCaseInsensitive(fresh.GUID);
        saveProfiles();
        state = PLAYER_LIST;
        reloadPlayers();
        // The state and rows already belong to the main list here, so the last position is its "Go
        // Back" row: 4 when there are two profiles.
        menu.selection = (int32_t)menu.items.size() - 1;
        menu.jumpToSelection();
        menu.snapToSelection = true;
        return true;
    }
    // The same field takes the password next; the name lives on in pendingName.
    entry.text.clear();
    state = PLAYER_ENTER_PASSWORD;
    // A retrieved account's password is typed unseen; a new one is shown so
    // the player can check it.
    entry.masked = addChoice == ROW_RETRIEVE_ONLINE;
    return true;
}

bool PlayerSelectMenu::enterPassword(float dt) {
    if (pressed(KEY_ESCAPE)) {
        frontendMenuSound(1, 1.0f);
        // The password is wiped before the name goes back into the field, so that going back never
        // shows it as a name.
        wipeSecret(entry.text);
        entry.text = pendingName;
        entry.masked = false;
        state = PLAYER_ENTER_NAME;
        return false;
    }
    if (entry.update(dt) != 1 || !validText(entry.text)) return true;
    frontendMenuSound(1, 1.0f);
    PlayerProfile fresh;
    fresh.name = pendingName;
    fresh.online = 1;
    fresh.buildGUID();
    // Only the digest is passed to the login. The typed text stays in the field until finishLogin
    // knows the outcome, so a failed attempt can be corrected and sent again.
    MD5Hash digest = zarvoPasswordMD5(entry.text);
    const bool create = addChoice == ROW_CREATE_ONLINE;
    if (create || addChoice == ROW_RETRIEVE_ONLINE) {
        state = PLAYER_COMMUNICATING;
        frontendOnline.beginServerLogin(fresh.GUID, digest, create);
    }
    // The login has its own copy; ours goes now.
    wipeSecret(digest);
    return true;
}

int PlayerSelectMenu::update(float dt) {
    // The state is tested first, so that in other states Escape is not consumed here and still
    // reaches their own step. The result 0 means the screen is done, -1 that it goes on.
    if (state == PLAYER_LIST && pressed(KEY_ESCAPE)) return 0;
    onlineTip.shown = state == PLAYER_ADD;
    removeTip.shown = state == PLAYER_REMOVE || state == PLAYER_CONFIRM_REMOVE;

    // Each step tests the state as it stands when reached, so a state entered
    // by one step is handled by a later one in the same frame. Every key test
    // consumes its press, so the key that caused the change is not seen again.
    if (state == PLAYER_ENTER_NAME && !enterName(dt)) return -1;
    if (state == PLAYER_ENTER_PASSWORD && !enterPassword(dt)) return -1;

    if (state == PLAYER_REMOVE) {
        if (pressed(KEY_ESCAPE)) backToList();
        const int r = menu.update(dt);
        // Tested before the range, so that the command's id is not taken for a profile index.
        if (r == ROW_GO_BACK) {
            backToList();
        } else if (r >= 1) {
            removeIndex = r;
            state = PLAYER_CONFIRM_REMOVE;
            if (!menu.items.empty()) {
                menu.selection = 0;
                menu.jumpToSelection();
            }
            // The menu still holds the player rows at this point. Leaving now keeps the
            // confirmation step below from running on them; the next draw puts "No" under the
            // cursor at position 0.
            return -1;
        }
    }

    if (state == PLAYER_CONFIRM_REMOVE) {
        const int r = menu.update(dt);
        if (r == ROW_NO || pressed(KEY_ESCAPE)) {
            menu.selection = 0;
            menu.jumpToSelection();
            state = PLAYER_REMOVE;
        }
        if (r == ROW_YES) {
            // The index was chosen in an earlier frame, so it is checked again before use.
            if (removeIndex >= 0 && (size_t)removeIndex < profiles().profiles.size())
                profiles().deleteProfile(profiles().profiles[removeIndex].GUID);
            backToList();
            saveProfiles();
            return -1;
        }
    }

    if (state == PLAYER_ADD) {
        const int r = menu.update(dt);
        if (pressed(KEY_ESCAPE)) backToList();
        // Stored on every frame of this state, -1 included, and left alone once the state changes.
        // enterName and enterPassword rely on it to tell local, new online and retrieved players
        // apart.
        addChoice = r;
        if (r == ROW_CREATE_LOCAL || r == ROW_CREATE_ONLINE || r == ROW_RETRIEVE_ONLINE) {
            entry.masked = false;
            state = PLAYER_ENTER_NAME;
        } else if (r == ROW_GO_BACK) {
            backToList();
        }
    }

    if (state == PLAYER_LIST) {
        const int r = menu.update(dt);
        if (r == ROW_ADD_PLAYER) {
            state = PLAYER_ADD;
            savedSelection = menu.selection;
            // The field is cleared on entering the add branch, not on each choice in it, so a name
            // left with Escape is still there when another kind of player is chosen.
            entry.text.clear();
            menu.jumpToSelection();
        } else if (r == ROW_REMOVE_PLAYER && !profiles().profiles.empty()) {
            // Saved before the cursor moves to the top, so that backToList can restore it.
            savedSelection = menu.selection;
            menu.selection = 0;
            menu.jumpToSelection();
            state = PLAYER_REMOVE;
        } else if (r == ROW_GO_BACK) {
            return 0;
        } else if (r >= 0 && (size_t)r < profiles().profiles.size()) {
            profiles().currentProfile = r;
            return 0;
        }
    }
    return -1;
}

bool PlayerSelectMenu::finishLogin(bool popupClosed) {
    // The login result is read only once the popup has closed; until then the state stays as it
    // is.
    if (!popupClosed) return false;
    if (g_serverLoginInfo.succeeded) {
        state = PLAYER_LIST;
        saveProfiles();
        // The password is not needed any more.
        wipeSecret(entry.text);
        entry.masked = false;
    } else {
        state = PLAYER_ENTER_PASSWORD;
    }
    return true;
}

void PlayerSelectMenu::draw(float dt) {
    // This gives a state set by update its rows, and must come before menu.draw.
    reloadPlayers();
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    const float w = device->fakeWidth;
    drawMenuBackdrop(backgroundTexture, foregroundTexture, dt);

    if (Qor::BitmapFont* caps = frontend::allcapsFont()) {
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(w * 0.5f, 630, 0)));
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(0.55f, 0.55f, 1)));
        // This shift lies inside the scale, so half the unscaled width is right: a title 800 units
        // wide moves by 400, which is 220 on screen, and ends up centred.
        renderer->multMatrix(Qor::MODELVIEW,
                             Qor::Matrix4::makeTranslation(Qor::Vector3(-caps->advance("CHOOSE PROFILE") / 2, 0, 0)));
        glColor4f(1, 0, 0, 1);
        renderShadowFont(caps, "CHOOSE PROFILE", Qor::Vector2<float>(5, -5), Qor::Vector3(0, 0, 0));
        renderer->popMatrix(Qor::MODELVIEW);
    }

    const float anchorX = w * 385 / 1024;
    if (state == PLAYER_ENTER_NAME || state == PLAYER_ENTER_PASSWORD) {
        glColor4f(MENU_BLUE.x, MENU_BLUE.y, MENU_BLUE.z, 1);
        if (Qor::BitmapFont* font = frontend::basicFont()) {
            renderer->pushMatrix(Qor::MODELVIEW);
            renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(anchorX, 450, 0)));
            renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(1.5f, 1.5f, 1)));
            renderShadowFont(font, state == PLAYER_ENTER_NAME ? "Enter Player Name" : "Enter Password",
                             Qor::Vector2<float>(2, -2), Qor::Vector3(0, 0, 0));
            renderer->popMatrix(Qor::MODELVIEW);
        }
        // Replaces the position given in the constructor, so the field follows the screen width.
        entry.position = Qor::Vector2<float>(anchorX, 360);
        entry.draw();
    }
    glColor4f(1, 1, 1, 1);
    if (state == PLAYER_REMOVE || state == PLAYER_LIST || state == PLAYER_ADD)
        menu.draw(Qor::Vector2<float>(anchorX, 590));
    else if (state == PLAYER_CONFIRM_REMOVE)
        menu.draw(Qor::Vector2<float>(anchorX, 500));

    if (state == PLAYER_COMMUNICATING) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The popup is drawn over the rest, and its return value drives the state change, so a
        // login is concluded only while this screen is being drawn.
        finishLogin(statusPopup.draw("Communicating with server...", dt));
    }
    removeTip.draw(dt);
    onlineTip.draw(dt);
}
