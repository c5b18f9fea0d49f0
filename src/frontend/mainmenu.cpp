/*
 * Shows the title menu and turns key input into a choice for the caller. Choosing the sync
 * switches the state, and update then ignores input until draw, which runs the popup, sees it
 * finish and switches back; both therefore have to be called every frame.
 */
#include "mainmenu.h"

#include <GL/gl.h>

#include "device.h"
#include "draw2d.h"
#include "frontendonline.h"
#include "frontendtextures.h"
#include "input.h"
#include "keybindings.h"
#include "menubackground.h"
#include "renderer.h"

MainMenu::MainMenu() {
    backgroundTexture = frontend::texture("media/textures/gosubackground.png");
    foregroundTexture = frontend::textureNoMipMaps("media/textures/foreground.png");
    logoTexture = frontend::textureNoMipMaps("media/textures/vaultwing.png");
    menu.addMenuItem("Play Game", PLAY_GAME, MENU_BLUE);
    menu.addMenuItem("Sync Scores", SYNC_SCORES, MENU_BLUE);
    menu.addMenuItem("Options", OPTIONS, MENU_BLUE);
    menu.addMenuItem("Editor", EDITOR, MENU_BLUE);
    menu.addMenuItem("Exit", EXIT, MENU_RED);
    state = TAKING_INPUT;
    logoDrop = LOGO_START_DROP;
}

int MainMenu::update(float dt) {
    // While the popup is up, Escape belongs to it.
    if (state != TAKING_INPUT) return -1;
    const int id = menu.update(dt);
    // Asked after the menu's own update, so Escape overrides whatever the menu returned this
    // frame.
    if (Qor::globalDevice()->input->keyPressed(KEY_ESCAPE)) return EXIT;
    if (id == SYNC_SCORES) {
        state = SYNCING;
        frontendOnline.beginSyncingScores();
        return SYNC_SCORES;
    }
    return id;
}

void MainMenu::dropLogo(float f) {
    // The steady part brings the logo to rest, as the proportional part alone only gets closer:
    // from 130 with f = 0.05 the two take 26 and 1, leaving 103.
    logoDrop -= 4 * logoDrop * f;
    logoDrop -= 20 * f;
    if (logoDrop < 0) logoDrop = 0;
}

void MainMenu::draw(float dt) {
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    drawMenuBackdrop(backgroundTexture, foregroundTexture, dt);

    dropLogo(device->frameLength);
    renderer->pushMatrix(Qor::MODELVIEW);
    frontend::bind(logoTexture);
    drawBlendedLayer(logoTexture.get(), Qor::Vector2<float>(35, 595 + logoDrop),
                     Qor::Vector2<float>(560, 755 + logoDrop));
    renderer->popMatrix(Qor::MODELVIEW);

    menu.draw(Qor::Vector2<float>(110, 580));

    if (state == SYNCING && statusPopup.draw("Syncing Scores", dt)) state = TAKING_INPUT;
}
