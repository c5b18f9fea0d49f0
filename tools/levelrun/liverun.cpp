#include "liverun.h"

#include "game.h"
#include "tetherixsound.h"

namespace levelrun {

LiveRun::LiveRun(const QuibLevel& source) : level_(source) {
    setObjectSoundSink(&quiet_);
    // The ship's globals start as a fresh game leaves them.
    tetherixParams = TetherixParams();
    last_rot = 0;
    prevThrusterOn = false;
    ship_.reset(new Player);
    ship_->soundEnabled = false;
    ship_->reset();
    ship_->ship.setPos(level_.getStart());
    ship_->unPause();
    state_.hasPhysics = 0;
}

LiveRun::~LiveRun() {
    ship_.reset();
    setObjectSoundSink(nullptr);
}

void LiveRun::step(uint8_t keys) {
    if (!playing()) return;
    state_.keyBits = keys;
    ship_->setPlayerState(state_);
    recordLiveTick(*ship_, replay_);
    const int before = ship_->grappleState;
    ship_->update(level_, GAME_TICK);
    if (ship_->grappleState == Player::GRAPPLE_ATTACHED && before != Player::GRAPPLE_ATTACHED) ++attachments_;
    ++ticks_;
}

}  // namespace levelrun
