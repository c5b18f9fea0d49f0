#include "credits.h"

#include <GL/gl.h>

#include <algorithm>

#include "device.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "input.h"
#include "keybindings.h"
#include "menubackground.h"
#include "shipmenu.h"
#include "soundregistry.h"

namespace credits {
bool special = false;
int egg = 0;
float grey = 0.5f;
const int SEQUENCE[6] = {'b', 'r', 'i', 'm', 'e', 'l'};
}  // namespace credits

namespace {

void playObject(int id, float volume) { playObjectSound(id, volume); }

const int COIN_SOUND = 2;
const int ZOOMIN_SOUND = 993;
const float END_DELAY = 3;  // seconds at rest before the screen ends

// Acknowledged parties: what each is thanked for follows it.
const std::vector<Credit> TABLE = {
    {0, "Mira Holt", 0},
    {1, "Lead Programming", 10},
    {0, "Jonas Veer", 100},
    {1, "Programming", 10},
    {1, "Sound Effects", 10},
    {0, "Tamsin Okafor", 100},
    {1, "Art Director", 10},
    {1, "Level Designer", 10},
    {0, "Rui Castell", 100},
    {1, "Webmaestro", 10},
    {1, "Database Admin", 10},
    {0, "Ilse Marn", 100},
    {1, "Music", 10},
    {0, "Contributors", 100},
    {1, "Pavel Droz", 10},
    {1, "Nadia Quell", 10},
    {1, "Otto Brand", 10},
    {1, "Lena Farrow", 10},
    {1, "Sami Ruud", 10},
    {1, "Greta Lind", 10},
    {1, "Hugo Penn", 10},
    {1, "Cora Vale", 10},
    {1, "Emil Stroud", 10},
    {0, "Special Thanks", 100},
    {1, "SDL", 150},
    {2, "for windows, input and sound", 3},
    {1, "ODE", 150},
    {2, "for the physics", 3},
    {1, "zlib", 150},
    {2, "for compression", 3},
    {1, "Minizip", 150},
    {2, "for the data package", 3},
    {1, "Mesa", 150},
    {2, "for OpenGL everywhere", 3},
    {1, "The Debian", 150},
    {1, "Project", 2},
    {2, "for the platform", 3},
    {1, "The GoogleTest", 150},
    {1, "Authors", 2},
    {2, "for the test harness", 3},
    {1, "libmd", 150},
    {2, "for the digests", 3},
    {1, "CMake", 150},
    {2, "for the build", 3},
    {1, "Clang", 150},
    {2, "for the compiler and sanitizers", 3},
    {1, "Xvfb", 150},
    {2, "for a screen without a screen", 3},
    {1, "Our testers", 150},
    {2, "for every crash they found", 3},
    {1, "Our families", 150},
    {2, "for their patience", 3},
    {1, "And thank you", 150},
    {1, "for playing", 2},
    {2, "see you on", 3},
    {2, "the scoreboard", 3},
    {99, "Team Brimel", 500},
};

}  // namespace

void (*Credits::objectSound)(int id, float volume) = playObject;

Credits::Credits() {
    overlayTexture = frontend::textureNoMipMaps("media/textures/congratscreen.png");
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
    rows = TABLE;
    restart();
}

void Credits::restart() {
    credits::special = false;
    credits::egg = 0;
    scroll = 100;
    endCountdown = NOT_STARTED;
}

int Credits::update(float dt) {
    Qor::Input* input = Qor::globalDevice()->input;
    if (input->keyPressed(KEY_ESCAPE)) return 0;
    if (input->keyPressed(KEY_RETURN)) return 0;

    if (endCountdown != NOT_STARTED) {
        endCountdown -= dt;
        if (endCountdown <= 0) {
            if (credits::special)
                objectSound(ZOOMIN_SOUND, 1);
            else
                frontendMenuSound(1, 1);
            return 0;
        }
    }

    int& egg = credits::egg;
    if (egg == 0) {
        if (input->keyPressed(credits::SEQUENCE[0])) egg = 1;
        return -1;
    }
    if (egg < 5 && input->keyPressed(credits::SEQUENCE[egg])) {
        ++egg;
        return -1;
    }
    if (egg == 5 && input->keyPressed(credits::SEQUENCE[5])) {
        // Only while the rows still scroll.
        if (endCountdown == NOT_STARTED) credits::special = true;
        return -1;
    }
    if (input->keyPressed(credits::SEQUENCE[0]))
        egg = 1;
    else if (input->keyPressed())
        egg = 0;
    return -1;
}

std::vector<Credits::PlacedRow> Credits::layoutRows(float dt, bool slow) {
    Qor::BitmapFont* font = frontend::allcapsSmallFont();
    const float W = Qor::globalDevice()->fakeWidth;
    const float line = frontend::lineHeight(font);
    if (endCountdown == NOT_STARTED) scroll += (slow ? SLOW_SPEED : SPEED) * dt;

    std::vector<PlacedRow> placed;
    float y = scroll;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Credit& row = rows[i];
        y -= row.gap;
        if (y < -50) break;
        if (row.kind == Credit::LAST && y >= REST_Y && endCountdown == NOT_STARTED) {
            // The last row comes to rest at REST_Y and stays there, even when a
            // long frame has carried it past (or beyond the top of the screen).
            scroll -= y - REST_Y;
            y = REST_Y;
            endCountdown = END_DELAY;
            objectSound(COIN_SOUND, 1);
        }
        if (y < 760) {
            PlacedRow p{(int)i, W / 2 - 200 + 50 * row.kind, y, Qor::Vector3(1, 1, 1), 1};
            if (y > 500) p.alpha = std::max(0.0f, 1 - (y - 500) / 100);
            if (row.kind == Credit::GREEN) {
                p.colour = Qor::Vector3(0, 1, 0);
            } else if (row.kind == Credit::BLUE) {
                p.colour = MENU_BLUE;
                p.x = W / 2 - frontend::advance(font, row.text) / 2;
            } else if (row.kind == Credit::LAST) {
                p.x = W / 2 - frontend::advance(font, row.text) / 2;
                if (credits::special) {
                    credits::grey += 0.3f * dt;
                    if (credits::grey > 1) credits::grey = 0;
                    p.colour = Qor::Vector3(credits::grey, credits::grey, credits::grey);
                    p.alpha = 1;
                }
            }
            if (p.alpha > 0) placed.push_back(p);
        }
        y -= line;
    }
    return placed;
}

void Credits::draw() {
    Qor::Device* device = Qor::globalDevice();
    const float W = device->fakeWidth;
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    frontend::bind(backgroundTexture);
    drawBackground(device->frameLength);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    frontend::bind(overlayTexture);
    glColor4f(1, 1, 1, 1);
    drawBlendedLayer(overlayTexture.get(), Qor::Vector2<float>(0, 0),
                     Qor::Vector2<float>(W, device->fakeHeight));

    glColor4f(1, 0, 0, 1);
    renderCenteredShadowFont(frontend::allcapsFont(), "VAULTWING CREDITS", Qor::Vector2<float>(5, -5),
                             Qor::Vector3(W / 2, 630, 0), 0.55f);

    Qor::BitmapFont* font = frontend::allcapsSmallFont();
    for (const PlacedRow& p : layoutRows(device->frameLength, device->input->keyDown(KEY_F1))) {
        glColor4f(p.colour.x, p.colour.y, p.colour.z, p.alpha);
        renderShadowFont(font, rows[p.index].text, Qor::Vector2<float>(3, -3), Qor::Vector3(p.x, p.y, 0));
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}
