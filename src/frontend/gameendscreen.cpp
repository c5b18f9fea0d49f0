/*
 * Shows a fixed picture, two lines of text and the finished tier's box, and reports when the
 * player dismisses it. setup must come first for each showing, since it stores the tier and
 * restarts the key delay; after that, update runs before draw in a frame, because draw scrolls the
 * background by the time update stored.
 */
#include "gameendscreen.h"

#include <GL/gl.h>

#include "device.h"
#include "difficultybox.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "input.h"
#include "inputdelay.h"
#include "keybindings.h"
#include "menubackground.h"
#include "shipmenu.h"

GameEndScreen::GameEndScreen() {
    overlayTexture = frontend::textureNoMipMaps("media/textures/congratscreen.png");
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
}

void GameEndScreen::setup(int tier, int total, int continues) {
    difficulty = tier;
    totalTime = total;
    continuesUsed = continues;
    inputDelay.start();
}

int GameEndScreen::update(float dt) {
    frameTime = dt;
    // The delay only counts down through this call, and a key pressed while it runs is ignored,
    // not kept for later.
    if (!inputDelay.over(dt)) return 0;
    Qor::Input* input = Qor::globalDevice()->input;
    if (input->keyPressed(KEY_ESCAPE) || input->keyPressed(KEY_RETURN)) return 1;
    return 0;
}

void GameEndScreen::draw() {
    const float W = Qor::globalDevice()->fakeWidth;
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    frontend::bind(backgroundTexture);
    drawBackground(frameTime);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    frontend::bind(overlayTexture);
    glColor4f(1, 1, 1, 1);
    drawFullScreenBlendedLayer(overlayTexture.get());

    glColor4f(1, 0, 0, 1);
    renderCenteredShadowFont(frontend::allcapsFont(), "CONGRATULATIONS", Qor::Vector2<float>(5, -5),
                             Qor::Vector3(W / 2, 630, 0), 0.55f);
    glColor4f(MENU_BLUE.x, MENU_BLUE.y, MENU_BLUE.z, 0.8f);
    renderCenteredShadowFont(frontend::allcapsSmallFont(), "You have completed", Qor::Vector2<float>(3, -3),
                             Qor::Vector3(W / 2, 500, 0), 1.3f);
    // Drawn as selected in normal mode, so the label pulses here too, at full opacity.
    drawDifficultyBox(Qor::Vector2<float>(W / 2, 400), Qor::Vector2<float>(250, 130), difficulty, true, 0, 1);
}
