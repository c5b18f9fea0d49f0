// Sound effects with variants, repeat policies, a 0.1 s fade-out and two-ear
// panning. The channel records are shared with the mixer thread: the main thread
// touches them only while it holds the audio lock (SDL's lock is recursive, so
// the mixer calls made inside may take it again, and channelDone may run inside
// Mix_HaltChannel on this thread).
#include "multisound.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "device.h"
#include "fileninja.h"
#include "qrandom.h"
#include "sdlreadfile.h"
#include "wavcheck.h"

bool disableAllSounds = false;
Qor::Matrix4 camera;
std::vector<ChannelData> channelData;
int last_channel = -1;

namespace {

// Read once per buffer by the volume effect, written by the main thread.
std::atomic<float> volume_scalar(1.0f);
bool channelsReady = false;
Qor::FileNinja* fileSystemOverride = nullptr;

const int MAX_VARIANTS = 8;
// The library halts a stopped channel this long after the fade starts.
const int FADE_MS = 100;

// Holds the audio device's lock for one whole operation on the records.
class AudioLock {
public:
    AudioLock() { SDL_LockAudio(); }
    ~AudioLock() { SDL_UnlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

int channelCount() { return static_cast<int>(channelData.size()); }

bool inTable(int channel) { return channel >= 0 && channel < channelCount(); }

// NaN counts as silence.
float clampVolume(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

Qor::FileNinja* soundFiles() {
    if (fileSystemOverride) return fileSystemOverride;
    Qor::Device* device = Qor::globalDevice();
    return device ? device->fileNinja : nullptr;
}

void panChannel(int channel, const Qor::Vector3& p) {
    const Qor::Vector3 q = camera * p;
    const Qor::Vector3 leftEar(-1.8f, 0.0f, 0.0f);
    const Qor::Vector3 rightEar(1.8f, 0.0f, 0.0f);
    const int left = MultiSound::earGain((q - leftEar).length());
    const int right = MultiSound::earGain((q - rightEar).length());
    Mix_SetPanning(channel, static_cast<Uint8>(left), static_cast<Uint8>(right));
}

bool isPlaying(const ChannelData& c, SoundHandle h) { return c.volume > 0.0f && c.owner == h; }

}  // namespace

MultiSound::MultiSound() { camera.setIdentity(); }

void MultiSound::initChannels() {
    if (channelsReady) return;
    channelsReady = true;
    // With the device closed the mixer reports no channels and the table stays empty.
    int count = disableAllSounds ? 0 : Mix_AllocateChannels(-1);
    if (count < 0) count = 0;
    channelData.assign(static_cast<size_t>(count), ChannelData());
    if (!disableAllSounds) Mix_ChannelFinished(channelDone);
}

int MultiSound::earGain(float d) {
    // Tested before any conversion: huge and NaN distances give silence.
    if (!(d < 11.0f)) return 0;
    const int k = static_cast<int>(static_cast<double>(d) * (254.0 / 11.0));
    return 254 - k;
}

void MultiSound::setFileSystem(Qor::FileNinja* files) { fileSystemOverride = files; }

void MultiSound::load(const std::string& name_, const std::string& soundSet_, int repeatPolicy_, bool loop_,
                      SoundHandle handle_) {
    if (disableAllSounds) return;

    unload();

    loop = loop_;
    repeatPolicy = repeatPolicy_;
    soundSet = soundSet_;
    handle = handle_;

    Qor::FileNinja* files = soundFiles();
    for (int i = 1; files && i <= MAX_VARIANTS; ++i) {
        char path[512];
        snprintf(path, sizeof path, "media/sounds/%s%s%d.wav", soundSet.c_str(), name_.c_str(), i);
        Qor::SmartPtr<Qor::ReadFile> file = files->open(path);
        if (!file) break;
        if (!isPlainWav(file->readAllToString())) {
            printf("sound file %s is damaged or not a plain PCM WAV file\n", path);
            break;
        }
        file->seek(0, 0);
        SDL_RWops* rw = SDL_RWFromReadFile(file.get());
        if (!rw) break;
        Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 0);
        SDL_FreeRW(rw);
        if (!chunk) break;
        variants.push_back(chunk);
    }
    name = name_;
}

void MultiSound::unload() {
    // Chunks must not be freed while a channel plays them: the library would stop
    // such a channel without calling the hook, leaving its record "playing".
    // With the device closed the mixer has no channels left to halt.
    if (!variants.empty() && Mix_QuerySpec(nullptr, nullptr, nullptr)) {
        AudioLock lock;
        for (int c = 0; c < channelCount(); ++c) {
            bool ours = handle && channelData[c].owner == handle;
            Mix_Chunk* chunk = Mix_Playing(c) ? Mix_GetChunk(c) : nullptr;
            for (Mix_Chunk* v : variants) ours = ours || (chunk && chunk == v);
            if (ours) Mix_HaltChannel(c);
        }
    }
    for (Mix_Chunk* v : variants) Mix_FreeChunk(v);
    variants.clear();
}

void MultiSound::play(float volume) {
    if (disableAllSounds) return;
    AudioLock lock;
    playLocked(volume);
}

void MultiSound::play(float volume, const Qor::Vector3& position) {
    if (disableAllSounds) return;
    AudioLock lock;
    playLocked(volume);
    if (!inTable(last_channel)) return;
    ChannelData& c = channelData[last_channel];
    c.positional = true;
    c.position = position;
    panChannel(last_channel, position);
}

void MultiSound::playLocked(float volume) {
    last_channel = -1;
    if (variants.empty()) return;

    int found = -1;
    for (int c = 0; c < channelCount() && found < 0; ++c)
        if (isPlaying(channelData[c], handle)) found = c;

    if (found >= 0) {
        if (repeatPolicy == REPEAT_RESTART) {
            Mix_ExpireChannel(found, FADE_MS);
            ChannelData& c = channelData[found];
            if (c.fade == -1.0f) c.fade = c.volume;
        } else if (repeatPolicy == REPEAT_SINGLE) {
            return;
        } else if (repeatPolicy > 0) {
            int running = 0;
            int highest = -1;
            for (int c = 0; c < channelCount(); ++c) {
                if (isPlaying(channelData[c], handle)) {
                    ++running;
                    highest = c;
                }
            }
            if (running >= repeatPolicy) Mix_HaltChannel(highest);
        }
    }

    const int k = Qor::qrand() % static_cast<int>(variants.size());
    const int loops = loop ? -1 : 0;
    int c = Mix_PlayChannelTimed(-1, variants[k], loops, -1);
    if (c == -1) {
        // Every channel is busy: take over the first one that is only fading out.
        int fading = -1;
        for (int i = 0; i < channelCount() && fading < 0; ++i)
            if (channelData[i].fade != -1.0f) fading = i;
        if (fading < 0) return;
        Mix_HaltChannel(fading);
        c = Mix_PlayChannelTimed(fading, variants[k], loops, -1);
        if (c == -1) return;
    }
    if (!inTable(c)) {
        // A channel the table does not know cannot be faded or released; give it back.
        Mix_HaltChannel(c);
        return;
    }

    last_channel = c;
    ChannelData& rec = channelData[c];
    rec.positional = false;
    rec.position = Qor::Vector3(0.0f, 0.0f, 0.0f);
    rec.fade = -1.0f;
    rec.volume = clampVolume(volume);
    rec.owner = handle;

    // The sound's own effect sees the samples before the volume effect scales them.
    if (effect) Mix_RegisterEffect(c, effect, nullptr, nullptr);
    Mix_RegisterEffect(c, volume_callback, nullptr, nullptr);
    Mix_Volume(c, MIX_MAX_VOLUME);
}

void MultiSound::stop() {
    if (disableAllSounds || !handle) return;
    AudioLock lock;
    for (int c = 0; c < channelCount(); ++c) {
        ChannelData& rec = channelData[c];
        if (rec.owner != handle || rec.fade != -1.0f) continue;
        if (effect) Mix_UnregisterEffect(c, effect);
        Mix_ExpireChannel(c, FADE_MS);
        rec.fade = rec.volume;
        // The fading tail of a restart or single-instance sound no longer blocks a new play.
        if (repeatPolicy == REPEAT_RESTART || repeatPolicy == REPEAT_SINGLE) rec.owner = nullptr;
    }
}

void MultiSound::updatePosition(const Qor::Vector3& position) {
    // Free channels are owned by none: a sound that was never loaded has no channels.
    if (!handle) return;
    AudioLock lock;
    for (int c = 0; c < channelCount(); ++c) {
        if (channelData[c].owner != handle) continue;
        channelData[c].position = position;
        panChannel(c, position);
    }
}

void MultiSound::registerEffect(Mix_EffectFunc_t callback) {
    if (disableAllSounds) return;
    AudioLock lock;
    effect = callback;
    if (!callback || !handle) return;
    for (int c = 0; c < channelCount(); ++c)
        if (channelData[c].owner == handle) Mix_RegisterEffect(c, callback, nullptr, nullptr);
}

void MultiSound::setCamera(const Qor::Matrix4& m) {
    AudioLock lock;
    camera = m;
    for (int c = 0; c < channelCount(); ++c) {
        const ChannelData& rec = channelData[c];
        if (rec.volume > 0.0f && rec.positional) panChannel(c, rec.position);
    }
}

void MultiSound::setVolumeScalar(float v) { volume_scalar.store(clampVolume(v)); }

float MultiSound::getVolumeScalar() { return volume_scalar.load(); }

void volume_callback(int channel, void* samples, int length, void*) {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (!Mix_QuerySpec(&frequency, &format, &channels) || frequency <= 0 || channels <= 0) return;
    if (format != AUDIO_S16LSB && format != AUDIO_S16MSB) return;
    if (!inTable(channel)) return;

    ChannelData& rec = channelData[channel];
    const bool fading = rec.fade != -1.0f;
    const float step = fading ? static_cast<float>(1.0 / (frequency * 0.1)) / channels : 0.0f;
    const float s = volume_scalar.load();

    Sint16* p = static_cast<Sint16*>(samples);
    const int count = length / 2;
    for (int i = 0; i < count; ++i) {
        if (fading) {
            rec.volume -= step;
            if (rec.volume < 0.0f) rec.volume = 0.0f;
        }
        p[i] = static_cast<Sint16>(p[i] * rec.volume * s);
    }
}

void channelDone(int channel) {
    if (!inTable(channel)) return;
    if (!disableAllSounds) Mix_UnregisterAllEffects(channel);
    ChannelData& rec = channelData[channel];
    rec.volume = -1.0f;
    rec.fade = -1.0f;
    rec.owner = nullptr;
}
