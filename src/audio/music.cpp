// The music player. Only `restart_music` is shared with the audio thread (the
// finished hook sets it); everything else belongs to the main thread.
#include "music.h"

#include <SDL_mixer.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "resourcelist.h"
#include "soundswitch.h"

namespace {

// The current track: the one playing, or the one that waits for the old
// track's fade-out to end.
Mix_Music* music = nullptr;
// The name it was requested under; empty when there is none.
std::string filename;
std::atomic<bool> restart_music(false);
bool firstCall = true;
// Replaced tracks. The mixer's release waits for a running fade to end, so they
// are released by the upkeep once nothing is fading.
std::vector<Mix_Music*> retired;

const int FADE_MS = 700;

bool fadingOut() { return Mix_FadingMusic() == MIX_FADING_OUT; }

void retire(Mix_Music* m) {
    if (m) retired.push_back(m);
}

void releaseRetired() {
    if (retired.empty() || fadingOut()) return;
    for (Mix_Music* m : retired) Mix_FreeMusic(m);
    retired.clear();
}

// Fades the current track out (unless something fades already) and forgets it.
void dropCurrent() {
    if (!fadingOut()) Mix_FadeOutMusic(FADE_MS);
    retire(music);
    music = nullptr;
    filename.clear();
}

}  // namespace

void playMusic(std::string name) {
    if (disableAllSounds) return;
    if (name == filename) {
        printf("play music %s, alreading playing\n", name.c_str());
        return;
    }
    const ResourceList* resources = globalResources();
    const std::string path = (resources ? resources->programDataRoot : std::string()) + "/" + name;
    if (firstCall) {
        firstCall = false;
        Mix_HookMusicFinished(musicEndedCallBack);
    }
    printf("play music %s\n", path.c_str());

    bool startNow = false;
    if (!music) {
        // While an old track still fades out, starting now would block inside the
        // mixer until the fade ends; its end report starts the new track instead.
        if (!fadingOut()) {
            restart_music = false;
            startNow = true;
        }
    } else {
        dropCurrent();
    }

    music = Mix_LoadMUS(path.c_str());
    if (!music) {
        printf("Music %s couldn't be loaded\n", path.c_str());
        return;
    }
    if (startNow && Mix_PlayMusic(music, 1) == -1) {
        printf("Music %s couldn't be played\n", path.c_str());
        // No end report will come for it: drop it, so the next request plays at once.
        Mix_FreeMusic(music);
        music = nullptr;
        return;
    }
    filename = name;
}

void stopMusic() {
    if (disableAllSounds || !music) return;
    dropCurrent();
}

void musicUpdate() {
    releaseRetired();
    if (!music) restart_music = false;
    if (!restart_music.exchange(false)) return;
    if (Mix_PlayMusic(music, 1) == -1) {
        // Forget the name too, so the same track can be requested again.
        Mix_FreeMusic(music);
        music = nullptr;
        filename.clear();
        printf("Music couldn't be played\n");
        return;
    }
    printf("Music played\n");
}

void musicEndedCallBack() {
    printf("Music stopped.\n");
    restart_music = true;
}

void setMusicVolume(float v) {
    if (disableAllSounds) return;
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    Mix_VolumeMusic(static_cast<int>(clamped * MIX_MAX_VOLUME));
}

float getMusicVolume() {
    if (disableAllSounds) return 0.0f;
    return Mix_VolumeMusic(-1) * 0.0078125f;
}
