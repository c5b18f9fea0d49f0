#pragma once
// The options screen: "Choose Profile", "Video Options", the effects and music
// volumes (Left and Right step them by a fifth, wrapping; Return steps up),
// "Credits" and "Go Back". A volume change takes effect at once and is written
// to g_config, section "Sound"; the shell saves the file at exit.
#include <string>

#include "shipmenu.h"
#include "smartptr.h"
#include "texture.h"

class OptionsMenu {
public:
    enum Row { CHOOSE_PROFILE = 0, VIDEO_OPTIONS = 1, SFX_VOLUME = 2, MUSIC_VOLUME = 3, GO_BACK = 5, CREDITS = 6 };

    OptionsMenu();

    // Rebuilds the six rows (the selection stays) with the volumes as they stand.
    void reloadMenuText();
    // The id of the row chosen with Return this frame, else -1.
    int update(float dt);
    void draw(float dt);

    // The row texts for a volume.
    static std::string sfxVolumeText(float v);
    static std::string musicVolumeText(float v);

    Qor::SmartPtr<Qor::Texture> foregroundTexture;
    Qor::SmartPtr<Qor::Texture> backgroundTexture;
    ShipMenu menu;

private:
    void stepSfx(float delta);
    void stepMusic(float delta);
};
