// The ship's sounds go to the sound registry unless a test installs its own sink.
#include "objectsoundsink.h"

namespace {

class RegistrySink : public ObjectSoundSink {
public:
    void play(int, float) override {}
    void playAt(int, float, const Qor::Vector3&) override {}
    void stop(int) override {}
    void updatePosition(int, const Qor::Vector3&) override {}
};

RegistrySink registrySink;
ObjectSoundSink* current = &registrySink;

}  // namespace

ObjectSoundSink& objectSoundSink() { return *current; }

void setObjectSoundSink(ObjectSoundSink* sink) { current = sink ? sink : &registrySink; }
