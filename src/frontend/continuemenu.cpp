#include "continuemenu.h"

#include <GL/gl.h>

#include <cstdio>

#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "geomhelpers.h"
#include "globalconfig.h"
#include "input.h"
#include "inputdelay.h"
#include "keybindings.h"
#include "matrix4.h"
#include "music.h"
#include "renderer.h"
#include "titleband.h"
#include "utils.h"

namespace {

const float FADE_IN_SPEED = 0.5f;  // per second
const float MENU_FADE_SPEED = 0.6f;
const float FADE_OUT_SPEED = 1.2f;
const float FULL_FADE = 0.99f;
const float MENU_FADE = 0.35f;  // the settled darkening of the menu
const float MENU_MUSIC = 0.3f;  // music factor while the question shows
// The title's band: "GAME OVER" (y 570, scaled 0.95) and its shadow with room
// around them, clear of the level's name above.
const float BAND_BOTTOM = 555;
const float BAND_TOP = 680;
const float BAND_ALPHA = 0.9f;
const float WARNING_PLATE_PAD = 5;

}  // namespace

void (*ContinueMenu::setMusic)(float volume) = setMusicVolume;

ContinueMenu::ContinueMenu() {
    restart(0, 0);
    addMenuItem("Yes", YES, MENU_BLUE);
    addMenuItem("No", NO, MENU_BLUE);
    selection = 0;
    jumpToSelection();
    boxTexture = frontend::texture("media/textures/tutorialtextbox.png");
}

void ContinueMenu::restart(int total, int continues) {
    fade = 0;
    state = FADING_IN;
    totalTime = total;
    continuesUsed = continues;
    musicBaseVolume = g_config.getFloat("Sound", "musicvolume");
    if (!items.empty()) {
        selection = 0;
        jumpToSelection();
    }
}

int ContinueMenu::update(float dt) {
    float factor = 1;
    switch (state) {
        case FADING_IN:
            fade += FADE_IN_SPEED * dt;
            if (fade >= FULL_FADE) {
                fade = FULL_FADE;
                state = MENU;
                // The question is still all but invisible.
                inputDelay.start();
                return FADED_IN;
            }
            factor = MENU_MUSIC + (1 - MENU_MUSIC) * (1 - fade);
            break;
        case MENU:
            fade -= MENU_FADE_SPEED * dt;
            if (fade < MENU_FADE) fade = MENU_FADE;
            factor = MENU_MUSIC;
            break;
        default:
            fade -= FADE_OUT_SPEED * dt;
            if (fade < 0) {
                fade = 0;
                setMusic(musicBaseVolume);
                return FADED_OUT;
            }
            // Measured from the settled fade, so a Yes chosen early stays silent
            // for a while (setMusicVolume clamps below 0).
            factor = MENU_MUSIC + (1 - MENU_MUSIC) * (MENU_FADE - fade) / MENU_FADE;
            break;
    }
    setMusic(factor * musicBaseVolume);

    if (state == MENU) {
        const int r = ShipMenu::update(dt);
        if (r == YES) {
            ++continuesUsed;
            totalTime += PENALTY_MS;
            fadeAtChoice = fade;
            state = FADING_OUT;
            return YES;
        }
        if (r != -1) return r;
        if (!inputDelay.holding() && Qor::globalDevice()->input->keyPressed(KEY_ESCAPE)) return NO;
    }
    return NOTHING;
}

float ContinueMenu::textAlpha() const {
    if (state == FADING_OUT) {
        const float s = fadeAtChoice;
        return s > 0 ? ((1 - s) / 0.65f) * (fade / s) : 0;
    }
    return (1 - fade) / 0.65f;
}

void ContinueMenu::gradientAlphas(float& centre, float& edge) const {
    if (state == FADING_OUT) {
        centre = fade;
        edge = Qor::sineAcceleratedPosition(fade + (1 - fade) / 1.7f, fade, (MENU_FADE - fade) / MENU_FADE);
    } else {
        centre = Qor::sineAcceleratedPosition(MENU_FADE, 1, (fade - MENU_FADE) / 0.65f);
        edge = centre + (1 - centre) / 1.7f;
    }
}

std::string ContinueMenu::continuesText(int continues) {
    if (continues > 99) return "Continues Used: A lot";
    return "Continues Used: " + std::to_string(continues);
}

namespace {

Qor::Renderer* renderer() { return Qor::globalDevice()->renderer; }

void leftText(Qor::BitmapFont* font, const std::string& s, float x, float y, float shadow) {
    renderer()->pushMatrix(Qor::MODELVIEW);
    renderer()->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, y, 0)));
    renderShadowFont(font, s, Qor::Vector2<float>(shadow, -shadow), Qor::Vector3(0, 0, 0));
    renderer()->popMatrix(Qor::MODELVIEW);
}

void centredText(Qor::BitmapFont* font, const std::string& s, float x, float y, float scale, float shadow) {
    renderCenteredShadowFont(font, s, Qor::Vector2<float>(shadow, -shadow), Qor::Vector3(x, y, 0), scale);
}

}  // namespace

void ContinueMenu::draw() {
    const float W = Qor::globalDevice()->fakeWidth;
    const float H = 767;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (state == FADING_IN) {
        glColor4f(0, 0, 0, fade);
        drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(W, H));
        glDisable(GL_BLEND);
        return;
    }

    float c = 0, e = 0;
    gradientAlphas(c, e);
    glBegin(GL_QUADS);
    for (int half = 0; half < 2; ++half) {
        const float outer = half == 0 ? 0 : W;
        glColor4f(0, 0, 0, e);
        glVertex3f(outer, 0, 0);
        glColor4f(0, 0, 0, c);
        glVertex3f(W / 2, 0, 0);
        glVertex3f(W / 2, H, 0);
        glColor4f(0, 0, 0, e);
        glVertex3f(outer, H, 0);
    }
    glEnd();

    // The other panels' look: the title on a dark band, the question on the
    // dark glass drawn opaque, so the game behind shows through neither.
    const float a = textAlpha();
    drawTitleBand(W, BAND_BOTTOM, BAND_TOP, BAND_ALPHA * a);
    Qor::BitmapFont* basic = frontend::basicFont();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 0, 0, a);
    centredText(frontend::allcapsFont(), "GAME OVER", W / 2, 570, 0.95f, 3);

    frontend::bind(boxTexture);
    glColor4f(1, 1, 1, a);
    drawRectangle(Qor::Vector2<float>(W / 2 - 200, 150), Qor::Vector2<float>(W / 2 + 200, 450));

    glColor4f(MENU_RED.x, MENU_RED.y, MENU_RED.z, a);
    centredText(basic, "Continue?", W / 2, 450 - 1.35f * frontend::lineHeight(basic) - 15, 1.35f, 2);
    glColor4f(0, 0.8f, 0, a);
    leftText(basic, "Total Time: " + timeStr(totalTime), W / 2 - 140, 350, 2);
    leftText(basic, continuesText(continuesUsed), W / 2 - 140, 313, 2);
    // The warning lies over the game, below the glass: it has the plate of
    // light text over a level.
    const std::string warning = "Continuing will add 15 seconds to your total time.";
    const float warningX = W / 2 - frontend::advance(basic, warning) / 2;
    renderer()->pushMatrix(Qor::MODELVIEW);
    renderer()->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(warningX, 50, 0)));
    drawTextBacking(basic, warning, DARK_BACKING, DARK_BACKING_ALPHA * a, WARNING_PLATE_PAD);
    renderer()->popMatrix(Qor::MODELVIEW);
    glColor4f(1, 1, 1, 0.8f * a);
    leftText(basic, warning, warningX, 50, 2);

    alpha = a;
    ShipMenu::draw(Qor::Vector2<float>(W / 2 - 50, 294));
    glDisable(GL_BLEND);
}
