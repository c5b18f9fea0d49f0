// The ship's sounds go to the sound registry unless a test installs its own sink.
#include "objectsoundsink.h"

#include "soundregistry.h"

namespace {

class RegistrySink : public ObjectSoundSink {
public:
    void play(int id, float volume) override { playObjectSound(id, volume); }
    void playAt(int id, float volume, const Qor::Vector3& position) override {
        playObjectSound(id, volume, position);
    }
    void stop(int id) override { stopObjectSound(id); }
    void updatePosition(int id, const Qor::Vector3& position) override {
        updateObjectSoundPosition(id, position);
    }
};

RegistrySink registrySink;
// Per thread: a ship stepped silently on one thread leaves the others' sinks alone.
thread_local ObjectSoundSink* current = &registrySink;

}  // namespace

ObjectSoundSink& objectSoundSink() { return *current; }

void setObjectSoundSink(ObjectSoundSink* sink) { current = sink ? sink : &registrySink; }
