/*
 * Draws the band as three stacked quads whose row alphas run 0, alpha, alpha, 0, so interpolation
 * between the vertices makes the soft edges.
 */
#include "titleband.h"

#include <GL/gl.h>

namespace {

const float SOFT_EDGE = 14;  // units over which the band fades out

}  // namespace

void drawTitleBand(float width, float y0, float y1, float alpha) {
    // Expects y0 <= y1: 100 and 160 give rows at 86, 100, 160 and 174.
    const float ys[4] = {y0 - SOFT_EDGE, y0, y1, y1 + SOFT_EDGE};
    const float as[4] = {0, alpha, alpha, 0};
    glBegin(GL_QUADS);
    for (int i = 0; i < 3; ++i) {
        glColor4f(0.015f, 0.02f, 0.035f, as[i]);
        glVertex2f(0, ys[i]);
        glVertex2f(width, ys[i]);
        glColor4f(0.015f, 0.02f, 0.035f, as[i + 1]);
        glVertex2f(width, ys[i + 1]);
        glVertex2f(0, ys[i + 1]);
    }
    glEnd();
}
