#pragma once
// The video options screen: screen size (from the display's full-screen
// modes), full screen, vertical sync, anisotropic filtering, "Restore
// Defaults", "Apply Settings" and "Go Back". Every change goes into g_config,
// section "Video", at once; Apply also switches the video mode now, otherwise
// the change takes effect at the next start (the tip says so).
#include <cstdint>
#include <utility>
#include <vector>

#include "shipmenu.h"
#include "smartptr.h"
#include "texture.h"
#include "tiptextbox.h"

class VideoOptionsMenu {
public:
    enum Row { RESOLUTION = 0, FULLSCREEN = 1, VSYNC = 2, ANISOTROPY = 3, RESTORE = 4, APPLY = 5, GO_BACK = 6 };

    VideoOptionsMenu();

    // The sizes SDL offers for full screen (smallest first), or 640x480,
    // 800x600 and 1024x768; the index of the configured size (the last match,
    // else 0).
    void calcResolutions();
    // calcResolutions with SDL's list given, largest first as SDL gives it;
    // empty stands for no modes or any size.
    void setResolutions(const std::vector<std::pair<int32_t, int32_t>>& sdlModes);
    // The seven rows from the configuration.
    void reloadMenuText();
    void draw();
    // 6 when "Go Back" was chosen, else -1.
    int update(float dt);

    // One step of the filtering level against the driver's maximum m: up runs
    // Off, 2, 4, ... and past m back to Off; down runs Off, m, m/2, ... Off.
    static float anisotropyUp(float v, float m);
    static float anisotropyDown(float v, float m);
    // The renderer's maximum anisotropy (0 without a renderer).
    static float maxAnisotropy();

    Qor::SmartPtr<Qor::Texture> foregroundTexture;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    ShipMenu menu;
    int32_t resolutionIndex = 0;
    std::vector<std::pair<int32_t, int32_t>> resolutions;
    TipTextBox tip;

private:
    void storeResolution();
    void toggle(const char* key);
    void storeAnisotropy(float v);
    void restoreDefaults();
    void apply();
};
