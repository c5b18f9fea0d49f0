#pragma once
// One music track at a time, looping, with a 700 ms fade-out when it is stopped or
// replaced. Tracks are read directly from the program data root (not through the
// file system). Looping is ours: a track is played once, and when the mixer
// reports its end, the next frame's upkeep plays it again; the same report, after
// a fade-out, starts a replacing track.
#include <string>

// Makes the track `name` (relative to the program data root, e.g.
// "media/music/MainMenuMusic.ogg") the current one. Requesting the current
// track again changes nothing.
void playMusic(std::string name);
// Fades out and forgets the current track.
void stopMusic();
// Per-frame upkeep: (re)starts the current track after the mixer reported an end.
void musicUpdate();
// The mixer's music-finished hook (runs on the audio thread).
void musicEndedCallBack();
// Music volume in [0, 1], kept by the mixer as 0..128.
void setMusicVolume(float v);
float getMusicVolume();
