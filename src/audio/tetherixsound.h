#pragma once
// The beam's looping sound is reshaped live by a phaser-like filter whose sweep
// follows the beam. The ship writes the parameters at beam events; the mixer's
// thread reads and advances them inside tetherix_effect.
#include <cstdint>

// Parameters shared between the ship (main thread) and the effect (audio thread).
// The main thread writes them only while holding the audio device lock, one
// event's values together, so the effect never sees half an event.
struct TetherixParams {
    float volume = 0;               // output volume 0..1
    float volume_step = 0;          // change of volume per second
    float lfo = 0;                  // sweep 0..1 while lfo_by_wave is false
    float lfo_step = 0;             // change of lfo per second
    float lfo_angle = 0;            // phase of the sine sweep, radians
    float lfo_angle_step = 0;       // rate of the sine sweep, rad/s
    bool lfo_by_wave = false;       // sweep by sin(lfo_angle) instead of by lfo
    bool paused = false;            // ramps stand still
    float sound_change_scalar = 1;  // rate factor of all ramps (the replay speed)
};

// The one process-wide block, the one the effect reads.
extern TetherixParams tetherixParams;

// The block the ship writes on this thread: the process-wide one, unless this
// thread gave itself its own. A ship stepped without sound on another thread
// (a score server verifying replays on several at once) writes its own block,
// never the one the mixer reads or another thread writes.
TetherixParams& shipTetherixParams();
// Null goes back to the process-wide block.
void setShipTetherixParams(TetherixParams* own);

// Takes the audio device lock for the lifetime of the object, so a group of
// parameter writes reaches the effect whole.
class TetherixParamsLock {
public:
    TetherixParamsLock();
    ~TetherixParamsLock();
    TetherixParamsLock(const TetherixParamsLock&) = delete;
    TetherixParamsLock& operator=(const TetherixParamsLock&) = delete;
};

// Mixer channel effect (Mix_EffectFunc_t). Processes signed 16-bit output only;
// any other format, or a mixer that is not open, leaves the buffer unchanged.
void tetherix_effect(int channel, void* stream, int length, void* userData);

// The filter itself on count interleaved 16-bit samples at the given output rate;
// tetherix_effect calls it after checking the mixer's format.
void tetherixProcess(int16_t* samples, int count, int frequency);

// Clears the filter's own memory (stages, feedback, coefficient), so tests start
// from the state the program starts in.
void tetherixResetFilter();
