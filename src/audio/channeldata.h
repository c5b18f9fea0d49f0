#pragma once
// What the program knows about one mixer channel. The table of these is shared
// with the audio thread (the volume effect and the channel-finished hook), so the
// main thread reads and writes records only while it holds the audio lock.
#include "vector3.h"

// Identity of a sound in the channel records; the registry hands each sound its
// own table entry. Null (none) never belongs to a loaded sound.
typedef const void* SoundHandle;

struct ChannelData {
    // Started with a world position: follows the camera and its source.
    bool positional = false;
    Qor::Vector3 position;
    // Current volume in [0, 1]; above 0 means playing, -1 marks a free channel.
    float volume = 1.0f;
    // -1 while not fading; otherwise the volume when the fade-out began.
    float fade = -1.0f;
    SoundHandle owner = nullptr;
};
