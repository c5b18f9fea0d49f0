/*
 * Shows the options rows and turns Left, Right and Return on the two volume rows into volume
 * changes. Each update rebuilds the rows from the live volumes, runs the list, and then applies
 * any step both to the sound side and to g_config, so a new star count appears with the next
 * rebuild. The other rows are only reported to the caller by id. Drawing paints the backdrop
 * first, then the title and the list over it.
 */
#include "optionsmenu.h"

#include <GL/gl.h>

#include "device.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "globalconfig.h"
#include "input.h"
#include "keybindings.h"
#include "matrix4.h"
#include "menubackground.h"
#include "multisound.h"
#include "music.h"
#include "renderer.h"
#include "soundswitch.h"

namespace {

const Qor::Vector3 ROW_COLOR = MENU_BLUE;
const Qor::Vector3 BACK_COLOR = MENU_RED;

// The star count of a volume; the lowest step differs between the two rows.
std::string stars(double v, bool offAtTenth) {
    // The limits lie midway between the steps of 0.2, so a small rounding error in a volume does
    // not change its star count: 0.6 passes 0.5 but not 0.7 and gives three stars.
    if (v > 0.9) return "*****";
    if (v >= 0.7) return "****";
    if (v >= 0.5) return "***";
    if (v >= 0.3) return "**";
    // Repeated subtraction of 0.2 can leave a tiny remainder instead of 0. The effects row still
    // shows that as "Off", while the music row needs exactly 0.
    if (offAtTenth ? v <= 0.1 : v == 0) return "Off";
    return "*";
}

}  // namespace

std::string OptionsMenu::sfxVolumeText(float v) { return "SFX Volume: " + stars(v, true); }
std::string OptionsMenu::musicVolumeText(float v) { return "Music Volume: " + stars(v, false); }

OptionsMenu::OptionsMenu() {
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
    foregroundTexture = frontend::textureNoMipMaps("media/textures/optionsforeground.png");
    reloadMenuText();
    menu.reset();
    menu.update(0.00001f);
}

void OptionsMenu::reloadMenuText() {
    menu.items.clear();
    menu.disabled.clear();
    menu.addMenuItem("Choose Profile", CHOOSE_PROFILE, ROW_COLOR);
    menu.addMenuItem("Video Options", VIDEO_OPTIONS, ROW_COLOR);
    if (disableAllSounds) {
        menu.addMenuItem("SFX Volume: Off", SFX_VOLUME, ROW_COLOR);
        // The numbers 2 and 3 are both the positions and the ids of the two volume rows, so keep
        // them in step if rows are moved.
        menu.disabled.insert(2);
        menu.addMenuItem("Music Volume: Off", MUSIC_VOLUME, ROW_COLOR);
        menu.disabled.insert(3);
    } else {
        menu.addMenuItem(sfxVolumeText(MultiSound::getVolumeScalar()), SFX_VOLUME, ROW_COLOR);
        menu.addMenuItem(musicVolumeText(getMusicVolume()), MUSIC_VOLUME, ROW_COLOR);
    }
    menu.addMenuItem("Credits", CREDITS, ROW_COLOR);
    menu.addMenuItem("Go Back", GO_BACK, BACK_COLOR);
}

void OptionsMenu::stepSfx(float delta) {
    float v = MultiSound::getVolumeScalar() + delta;  // rounded to single precision
    // Stepping up from 1.0 gives 1.2 and wraps to 0; stepping down from 0 gives -0.2 and wraps to
    // 1. The limit of -0.1 keeps a rounding remainder just below 0 from wrapping.
    if (delta > 0 && v > 1) v = 0;
    if (delta < 0 && v < -0.1f) v = 1;
    MultiSound::setVolumeScalar(v);
    g_config.setFloat("Sound", "sfxvolume", v);
}

void OptionsMenu::stepMusic(float delta) {
    float v = getMusicVolume() + delta;
    if (delta > 0 && v > 1) v = 0;
    if (delta < 0 && v < -0.1f) v = 1;
    setMusicVolume(v);
    // The mixer keeps 1/128 steps: store what it holds.
    g_config.setFloat("Sound", "musicvolume", getMusicVolume());
}

int OptionsMenu::update(float dt) {
    reloadMenuText();
    const int result = menu.update(dt);
    const int sel = menu.selection;
    // Position and id differ for some rows (Credits is at position 4 with id 6), so the id is
    // looked up; -1 stands for a selection outside the list.
    const int current = sel >= 0 && sel < (int)menu.items.size() ? menu.items[sel].id : -1;
    Qor::Input* in = Qor::globalDevice()->input;
    const bool left = in->keyPressed(KEY_LEFT);
    const bool right = in->keyPressed(KEY_RIGHT);

    if (!disableAllSounds) {
        if (result == SFX_VOLUME || (current == SFX_VOLUME && right)) {
            // Return has already made the list's sound, so only Right needs one here.
            if (result != SFX_VOLUME) frontendMenuSound(1, 1.0f);
            stepSfx(0.2f);
            const float v = MultiSound::getVolumeScalar();
            // The list's own sound played at the old volume: let the new one be heard.
            if (v > 0 && v < 0.3f) frontendMenuSound(1, 1.0f);
        }
        if (current == SFX_VOLUME && left) {
            // The step comes first here, so the sound plays at the new volume.
            stepSfx(-0.2f);
            frontendMenuSound(1, 1.0f);
        }
        if (result == MUSIC_VOLUME || (current == MUSIC_VOLUME && right)) {
            if (result != MUSIC_VOLUME) frontendMenuSound(1, 1.0f);
            stepMusic(0.2f);
        }
        if (current == MUSIC_VOLUME && left) {
            frontendMenuSound(1, 1.0f);
            stepMusic(-0.2f);
        }
    }
    return result;
}

void OptionsMenu::draw(float dt) {
    static bool first_draw = true;
    if (first_draw) {
        reloadMenuText();
        first_draw = false;
    }
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    drawMenuBackdrop(backgroundTexture, foregroundTexture, dt);

    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(370, 600, 0)));
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(0.75f, 0.75f, 1)));
    glColor4f(1, 0, 0, 1);
    if (Qor::BitmapFont* caps = frontend::allcapsFont())
        renderShadowFont(caps, "OPTIONS", Qor::Vector2<float>(5, -5), Qor::Vector3(0, 0, 0));
    renderer->popMatrix(Qor::MODELVIEW);

    glColor4f(1, 1, 1, 0.8f);
    menu.draw(Qor::Vector2<float>(device->fakeWidth * 411 / 1024, 580));
    glDisable(GL_TEXTURE_2D);
}
