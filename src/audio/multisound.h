#pragma once
// One named sound effect recorded in up to eight variants ("coin1.wav" ...
// "coin8.wav"). A play picks a variant at random and starts it on a free mixer
// channel, subject to the sound's repeat policy; every channel it starts carries
// the volume effect, which applies the channel's own volume and the global
// effect volume and fades the channel out over 0.1 s when the sound stops.
// Plays with a world position are panned between two ears in camera space.
//
// While disableAllSounds is set every operation here returns at once, except
// setCamera/updatePosition (which find no channels) and the volume accessors.
#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "channeldata.h"
#include "matrix4.h"
#include "soundswitch.h"
#include "vector3.h"

namespace Qor {
class FileNinja;
}

// Listener matrix: world to camera space.
extern Qor::Matrix4 camera;
// One record per mixer channel, indexed by channel number. Sized once by
// MultiSound::initChannels and never resized, so the hooks index it freely.
extern std::vector<ChannelData> channelData;
// Channel started by the latest play, -1 when that play started nothing.
extern int last_channel;

class MultiSound {
public:
    // Repeat policies: what a new play does while the sound is already playing.
    // A positive value n allows at most n instances.
    static constexpr int REPEAT_RESTART = -1;
    static constexpr int REPEAT_SINGLE = -2;
    static constexpr int REPEAT_UNLIMITED = 0;

    // Sets no effect and resets the camera to the identity.
    MultiSound();

    // Sizes the channel table to the mixer's channel count and installs the
    // channel-finished hook. Call once, right after the audio device opens (or
    // fails to: the table then stays empty). Later calls do nothing.
    static void initChannels();

    // Stores the settings and loads the variants
    // "media/sounds/<soundSet><name><n>.wav", n = 1.. up to the first missing or
    // undecodable one (at most 8). Chunks of an earlier load are released, after
    // halting every channel that still plays them.
    void load(const std::string& name, const std::string& soundSet, int repeatPolicy, bool loop,
              SoundHandle handle);
    // Releases the chunks, after halting every channel that still plays them.
    // Copies share chunks: release them through one copy only.
    void unload();

    void play(float volume);
    void play(float volume, const Qor::Vector3& position);
    // Fades every channel of this sound out over 0.1 s.
    void stop();
    // Moves the source of every channel of this sound and re-pans them.
    void updatePosition(const Qor::Vector3& position);
    // Attaches an extra channel effect (ahead of the volume effect) to every
    // channel this sound starts from now on and to those it owns already.
    void registerEffect(Mix_EffectFunc_t callback);

    // Replaces the listener matrix and re-pans every positional channel.
    static void setCamera(const Qor::Matrix4& m);
    // Global effect volume, clamped to [0, 1]; work even without sound.
    static void setVolumeScalar(float v);
    static float getVolumeScalar();

    // Files are read through the device's file system; a run without a device
    // (tests, tools) names its own here. Null goes back to the device's.
    static void setFileSystem(Qor::FileNinja* files);

    // Stereo gain (0..254) of an ear for a source at distance d from it: 254 at
    // the ear, falling linearly to 0 at 11 units and beyond.
    static int earGain(float d);

    Mix_EffectFunc_t effect = nullptr;
    bool loop = false;
    int repeatPolicy = 0;
    std::vector<Mix_Chunk*> variants;
    std::string name;
    SoundHandle handle = nullptr;
    std::string soundSet;

private:
    void playLocked(float volume);
};

// The per-channel volume effect (runs on the audio thread).
void volume_callback(int channel, void* samples, int length, void* userData);
// The channel-finished hook: frees the channel's record.
void channelDone(int channel);
