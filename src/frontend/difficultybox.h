#pragma once
// One difficulty tier's box: its icon with a shadow and its label, which
// pulses toward white while selected and flashes during a start; the Psycho
// label cycles its colour. Drawn by the play-game menu and the campaign end
// screen.
#include "texture.h"
#include "vector2.h"
#include "vector3.h"

// The six tier icons, index = tier; filled by the play-game menu, valid while
// it exists (from the loading screen to exit).
extern Qor::Texture* d_t[6];

namespace difficultybox {
// The highlight pulse shared by every box: 0..1, and whether it is rising.
extern float color;
extern bool color_dir;
// The Psycho label's colour cycle: the step 0..2 and the progress within it.
extern int psycho_color;
extern float psycho_color_transition;
}  // namespace difficultybox

// `position` is the box's centre, `size` its full size; mode 0 is normal, any
// other value flashing.
void drawDifficultyBox(const Qor::Vector2<float>& position, const Qor::Vector2<float>& size, int tier,
                       bool selected, int mode, float alpha);

// The parts of drawDifficultyBox that need no window, for one call:
// advances the pulse (and, for tier 5, the colour cycle) by dt and gives the
// label's colour.
Qor::Vector3 difficultyLabelColor(int tier, bool selected, int mode, float dt);
// The label text of a tier.
const char* difficultyLabel(int tier);
// Restarts the highlight pulse (each tier move does).
void restartHighlightPulse();
