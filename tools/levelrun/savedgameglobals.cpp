/*
 * Reads the globals in the constructor's initializer list and writes the same ones back in the
 * destructor, so a global added to one needs its counterpart in the other.
 */
#include "savedgameglobals.h"

#include "player.h"
#include "qrandom.h"

namespace levelrun {

SavedGameGlobals::SavedGameGlobals()
    : random_(Qor::qrandState()),
      tetherix_(shipTetherixParams()),
      lastRot_(last_rot),
      vec0_(g_vec0),
      hullCCW_(g_hullCCW),
      thrusterOn_(prevThrusterOn),
      sink_(&objectSoundSink()) {}

SavedGameGlobals::~SavedGameGlobals() {
    Qor::qsrand(random_);
    shipTetherixParams() = tetherix_;
    last_rot = lastRot_;
    g_vec0 = vec0_;
    g_hullCCW = hullCCW_;
    prevThrusterOn = thrusterOn_;
    setObjectSoundSink(sink_);
}

}  // namespace levelrun
