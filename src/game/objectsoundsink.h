#pragma once
// Where the ship sends its object sounds. By default they go to the sound
// registry; tests install a recorder to see what the ship played.
#include "vector3.h"

class ObjectSoundSink {
public:
    virtual ~ObjectSoundSink() = default;
    virtual void play(int id, float volume) = 0;
    virtual void playAt(int id, float volume, const Qor::Vector3& position) = 0;
    virtual void stop(int id) = 0;
    virtual void updatePosition(int id, const Qor::Vector3& position) = 0;
};

// A sink that plays nothing: for ships stepped without sound (tools, benchmarks).
class SilentSoundSink : public ObjectSoundSink {
public:
    void play(int, float) override {}
    void playAt(int, float, const Qor::Vector3&) override {}
    void stop(int) override {}
    void updatePosition(int, const Qor::Vector3&) override {}
};

// The sink in use on this thread.
ObjectSoundSink& objectSoundSink();
// Installs a sink (not owned) for this thread; null goes back to the sound registry.
void setObjectSoundSink(ObjectSoundSink* sink);
