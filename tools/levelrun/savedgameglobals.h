#pragma once
// The game state that lives outside the ship: the game's random generator,
// the beam sound's parameters, the ship's globals kept across ticks and the
// sound sink. Saved on construction and put back on destruction, so that a
// look-ahead stepping a copy of the ship leaves the real run exactly as it
// was, its coming random values included.
#include "objectsoundsink.h"
#include "tetherixsound.h"
#include "vector2.h"

namespace levelrun {

class SavedGameGlobals {
public:
    SavedGameGlobals();
    ~SavedGameGlobals();
    SavedGameGlobals(const SavedGameGlobals&) = delete;
    SavedGameGlobals& operator=(const SavedGameGlobals&) = delete;

private:
    unsigned random_;
    TetherixParams tetherix_;
    float lastRot_;
    Qor::Vector2<float> vec0_;
    bool hullCCW_;
    bool thrusterOn_;
    ObjectSoundSink* sink_;
};

}  // namespace levelrun
