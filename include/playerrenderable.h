#pragma once
// placeholder: replace with the real drawing
// The ship as the game shows it: the physics of Player plus its drawing and
// heads-up display. Until the drawing lands this keeps the interface the game
// uses, with physics only and empty drawing.
#include "player.h"

class PlayerRenderable : public Player {
public:
    PlayerRenderable();

    // Restarts the drawing state for a new attempt.
    void resetRendering();
    // The ship in the current 3-D camera; effects advance by dt, the ship is
    // drawn ahead of its last tick by its velocity times t.
    void draw(float dt, float t);
    // The 2-D heads-up display on the virtual screen.
    void drawHUD(float dt, float t);
    // The heads-up items of the 3-D scene.
    void drawHUD3D();

    void win() override;
    void endPlay() override;
};
