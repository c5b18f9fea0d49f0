// placeholder: replace with the real drawing
// The ship's drawing; empty until the drawing lands, so the game links and plays.
#include "playerrenderable.h"

PlayerRenderable::PlayerRenderable() { reset(); }

void PlayerRenderable::resetRendering() {}

void PlayerRenderable::draw(float dt, float t) {
    (void)dt;
    (void)t;
}

void PlayerRenderable::drawHUD(float dt, float t) {
    (void)dt;
    (void)t;
}

void PlayerRenderable::drawHUD3D() {}

void PlayerRenderable::win() { Player::win(); }

void PlayerRenderable::endPlay() { Player::endPlay(); }
