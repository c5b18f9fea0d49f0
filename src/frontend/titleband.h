#pragma once
// The dark band across the screen behind a screen's title over the game: the
// panels' dark glass, opaque between its edges and fading out beyond them, so
// the red title reads over any level while the level still shows above and
// below it.

// From x 0 to `width`, opaque at `alpha` between y0 and y1. Untextured and
// blended; the caller has set blending up and switched texturing off.
void drawTitleBand(float width, float y0, float y1, float alpha);
