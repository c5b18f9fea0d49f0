/*
 * Shows the stored video settings as menu rows and writes a change straight back to the
 * configuration. Drawing rebuilds the rows from the configuration on each call, so a changed value
 * needs no separate refresh; the resolution row is the exception, as it reads a cached list and
 * index. The update step works on the rows the last draw left, stores the new value and raises the
 * tip. Applying hands the stored values to the renderer and takes the tip down again.
 */
#include "videooptionsmenu.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>

#include "device.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "globalconfig.h"
#include "input.h"
#include "keybindings.h"
#include "matrix4.h"
#include "menubackground.h"
#include "renderer.h"
#include "rendereropengl.h"
#include "resourcelist.h"

namespace {

const Qor::Vector3 ROW_COLOR = MENU_BLUE;
const Qor::Vector3 BACK_COLOR = MENU_RED;
const char* const TIP_TEXT =
    "Changed video settings that are not applied will take effect the next time Vaultwing is launched.";

}  // namespace

VideoOptionsMenu::VideoOptionsMenu() {
    backgroundTexture = frontend::textureNoMipMaps("media/textures/gosubackground.png");
    foregroundTexture = frontend::textureNoMipMaps("media/textures/optionsforeground.png");
    calcResolutions();
    tip.title = "Tip";
    tip.text = TIP_TEXT;
    tip.shown = false;
    tip.animation = 0;
}

void VideoOptionsMenu::calcResolutions() {
    std::vector<std::pair<int32_t, int32_t>> modes;
    // SDL 1.2 cannot list modes before video is up (tests build the menu without it).
    SDL_Rect** list = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE) : nullptr;
    // SDL returns null for no modes and -1 when any size will do; both leave the list empty, which
    // makes setResolutions use its three fixed sizes.
    if (list != nullptr && list != (SDL_Rect**)-1)
        for (int i = 0; list[i]; ++i) modes.emplace_back(list[i]->w, list[i]->h);
    setResolutions(modes);
}

void VideoOptionsMenu::setResolutions(const std::vector<std::pair<int32_t, int32_t>>& sdlModes) {
    // Inserted at the front one by one: the smallest size comes first.
    resolutions.assign(sdlModes.rbegin(), sdlModes.rend());
    if (resolutions.empty()) resolutions = {{640, 480}, {800, 600}, {1024, 768}};
    const std::pair<int32_t, int32_t> configured(g_config.getInt("Video", "width"), g_config.getInt("Video", "height"));
    // A configured size that is not in the list leaves the index at 0, which is valid because the
    // list cannot be empty here. The configuration keeps its own value until the row is stepped.
    resolutionIndex = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
        if (resolutions[i] == configured) resolutionIndex = (int32_t)i;
}

float VideoOptionsMenu::maxAnisotropy() {
    Qor::Device* d = Qor::globalDevice();
    return d && d->rendererGL ? d->rendererGL->maxAnisotropy : 0.0f;
}

// With m 16 the steps are 0, 2, 4, 8, 16, 0. With m 0, as without a renderer, the first test holds
// at once and the level stays 0.
float VideoOptionsMenu::anisotropyUp(float v, float m) {
    if (v >= m) return 0;
    return v >= 2 ? 2 * v : 2;
}

// The same ring backwards: with m 16, 0 gives 16, then 8, 4, 2, and 2 gives 0 because its half
// falls below the smallest level.
float VideoOptionsMenu::anisotropyDown(float v, float m) {
    if (v < 2) return m;
    return v / 2 >= 2 ? v / 2 : 0;
}

void VideoOptionsMenu::reloadMenuText() {
    menu.items.clear();
    char text[96];
    // Relies on resolutionIndex lying inside the list, which setResolutions and the wrapping in
    // update both keep.
    const std::pair<int32_t, int32_t>& size = resolutions[resolutionIndex];
    std::snprintf(text, sizeof text, "Resolution:  %dx%d", (int)size.first, (int)size.second);
    menu.addMenuItem(text, RESOLUTION, ROW_COLOR);
    std::snprintf(text, sizeof text, "Fullscreen: %s", g_config.getInt("Video", "fullscreen") ? "On" : "Off");
    menu.addMenuItem(text, FULLSCREEN, ROW_COLOR);
    std::snprintf(text, sizeof text, "Vertical Sync: %s", g_config.getInt("Video", "vsync") ? "On" : "Off");
    menu.addMenuItem(text, VSYNC, ROW_COLOR);
    const float level = g_config.getFloat("Video", "anisotropicfiltering");
    if (level >= 2) std::snprintf(text, sizeof text, "Anisotropic Filtering: %d", (int)level);
    else std::snprintf(text, sizeof text, "Anisotropic Filtering: Off");
    menu.addMenuItem(text, ANISOTROPY, ROW_COLOR);
    // A maximum below 2 leaves no level to choose, so the row is disabled.
    if (maxAnisotropy() < 2.0f) menu.disabled.insert(ANISOTROPY);
    menu.addMenuItem("Restore Defaults", RESTORE, ROW_COLOR);
    menu.addMenuItem("Apply Settings", APPLY, ROW_COLOR);
    menu.addMenuItem("Go Back", GO_BACK, BACK_COLOR);
}

void VideoOptionsMenu::draw() {
    reloadMenuText();
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    const float dt = device->frameLength;
    glEnable(GL_TEXTURE_2D);
    frontend::bind(backgroundTexture);
    drawBackground(dt);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    frontend::bind(foregroundTexture);
    drawFullScreenBlendedLayer(foregroundTexture.get());
    glDisable(GL_TEXTURE_2D);

    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW,
                         Qor::Matrix4::makeTranslation(Qor::Vector3(device->fakeWidth / 2, 600, 0)));
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(0.75f, 0.75f, 1)));
    glColor4f(1, 0, 0, 1);
    if (Qor::BitmapFont* caps = frontend::allcapsFont()) {
        // This shift comes after the scale, so it is in font units: an advance of 400 moves the
        // title 200 units, 150 on screen, which centres it.
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(
                                                 Qor::Vector3(-caps->advance("VIDEO OPTIONS") / 2, 0, 0)));
        renderShadowFont(caps, "VIDEO OPTIONS", Qor::Vector2<float>(5, -5), Qor::Vector3(0, 0, 0));
    }
    renderer->popMatrix(Qor::MODELVIEW);

    glColor4f(1, 1, 1, 0.8f);
    menu.draw(Qor::Vector2<float>(device->fakeWidth * 411 / 1024, 580));
    tip.draw(dt);
}

void VideoOptionsMenu::storeResolution() {
    g_config.setInt("Video", "width", resolutions[resolutionIndex].first);
    g_config.setInt("Video", "height", resolutions[resolutionIndex].second);
    tip.shown = true;
}

void VideoOptionsMenu::toggle(const char* key) {
    // Any non-zero value counts as on and goes to 0; only 0 goes to 1.
    g_config.setInt("Video", key, g_config.getInt("Video", key) == 0 ? 1 : 0);
    tip.shown = true;
}

void VideoOptionsMenu::storeAnisotropy(float v) {
    g_config.setFloat("Video", "anisotropicfiltering", v);
    tip.shown = true;
}

void VideoOptionsMenu::restoreDefaults() {
    for (const char* key : {"width", "height", "fullscreen", "vsync", "anisotropicfiltering"})
        g_config.restoreDefault("Video", key);
    tip.shown = true;
    // The other rows read the configuration on the next draw, but resolutionIndex is cached and
    // must be looked up again after the restore.
    calcResolutions();
}

void VideoOptionsMenu::apply() {
    const int width = g_config.getInt("Video", "width");
    const int height = g_config.getInt("Video", "height");
    const bool fullscreen = g_config.getInt("Video", "fullscreen") != 0;
    const float v = g_config.getFloat("Video", "anisotropicfiltering");
    Qor::Device* device = Qor::globalDevice();
    if (device->rendererGL) {
        device->rendererGL->setAnisotropy(v);
        // Stores the level the renderer ended up with, so the row shows the one in use should it
        // differ from the request.
        g_config.setFloat("Video", "anisotropicfiltering", device->rendererGL->anisotropy);
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    tip.shown = false;
    if (device->renderer) device->renderer->resizeVideo(width, height, fullscreen);
    if (ResourceList* r = globalResources()) r->calcMatrices();
}

// r is the row chosen this frame, s the highlighted one: choosing a setting steps it forward,
// while left and right step the highlighted row.
int VideoOptionsMenu::update(float dt) {
    const int r = menu.update(dt);
    // Before the first draw there are no rows to stand on.
    const int sel = menu.selection;
    // -1 matches no row, so the arrow keys then change nothing.
    const int s = sel >= 0 && sel < (int)menu.items.size() ? menu.items[sel].id : -1;
    Qor::Input* in = Qor::globalDevice()->input;
    const bool left = in->keyPressed(KEY_LEFT);
    const bool right = in->keyPressed(KEY_RIGHT);
    if (r == GO_BACK) return GO_BACK;

    const int count = (int)resolutions.size();
    if (r == RESOLUTION || (s == RESOLUTION && right)) {
        if (r != RESOLUTION) frontendMenuSound(1, 1.0f);
        // Wraps round: with three sizes, right goes from index 2 to 0 and left from 0 to 2.
        resolutionIndex = resolutionIndex + 1 >= count ? 0 : resolutionIndex + 1;
        storeResolution();
    }
    if (s == RESOLUTION && left) {
        frontendMenuSound(1, 1.0f);
        resolutionIndex = resolutionIndex - 1 < 0 ? count - 1 : resolutionIndex - 1;
        storeResolution();
    }
    // The names follow the order of the enum: row 2, VSYNC, takes toggles[1]. A two-state row
    // flips the same way for either arrow, and at most once per frame.
    const char* toggles[2] = {"fullscreen", "vsync"};
    for (int row = FULLSCREEN; row <= VSYNC; ++row) {
        if (r == row || (s == row && (left || right))) {
            if (r != row) frontendMenuSound(1, 1.0f);
            toggle(toggles[row - FULLSCREEN]);
        }
    }
    if (r == ANISOTROPY || (s == ANISOTROPY && right)) {
        if (r != ANISOTROPY) frontendMenuSound(1, 1.0f);
        storeAnisotropy(anisotropyUp(g_config.getFloat("Video", "anisotropicfiltering"), maxAnisotropy()));
    }
    if (s == ANISOTROPY && left) {
        frontendMenuSound(1, 1.0f);
        storeAnisotropy(anisotropyDown(g_config.getFloat("Video", "anisotropicfiltering"), maxAnisotropy()));
    }
    if (r == RESTORE) restoreDefaults();
    if (r == APPLY) apply();
    return -1;
}
