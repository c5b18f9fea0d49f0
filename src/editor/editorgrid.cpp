/*
 * Draws a grid fitted to the current view and rounds values to it. Each draw reads the visible
 * corners from the renderer's matrices, adjusts the spacing and then lays out the lines. Snapping
 * reuses the corner and spacing stored by the last draw, so it needs a draw first to match the
 * view.
 */
#include "editorgrid.h"

#include <GL/gl.h>

#include <cmath>

#include "device.h"
#include "draw2d.h"
#include "renderer.h"

EditorGrid::EditorGrid() : visible(true), changed(false), factor(6), spacing(0.1f), cellWidth(1) {}

EditorGrid::~EditorGrid() {}

// fmod keeps the sign of v. With step 1, 2.7 gives 3 and 2.5 gives 2, while -2.7 gives -2.
float EditorGrid::gridRule(float v, float step) {
    float r = std::fmod(v, step);
    if (r > step / 2) return v - r + step;
    return v - r;
}

std::vector<float> EditorGrid::linePositions(float from, float to, float step) {
    std::vector<float> out;
    // Written as a negation so that a NaN step is turned away too.
    if (!(step > 0)) return out;
    float start = gridRule(from, step), end = gridRule(to, step) + step;
    float x = start;
    for (int i = 0; x < end && i < MAX_LINES; ++i, x = start + i * step) out.push_back(x);
    return out;
}

// A cell of 60 pixels doubles factor from 6 to 12, which halves the spacing to about 30 pixels.
// Halving a cell just over 50 leaves about 25, still above 20, so the spacing does not flip back.
void EditorGrid::adapt(float w) {
    cellWidth = w;
    if (w > 50 && !changed) {
        factor *= 2;
        changed = true;
    }
    if (w < 20 && !changed) {
        factor *= 0.5f;
        changed = true;
    }
    changed = false;
    spacing = 0.1f / factor;
}

void EditorGrid::draw() {
    Qor::Device* device = Qor::globalDevice();
    renderer = device ? device->renderer : nullptr;
    if (!renderer) return;
    glColor3f(0.2f, 0.4f, 0.3f);

    frustum.createFromClipMatrix(renderer->getMatrix(Qor::MODELVIEW_PROJECTION));
    frustum.calculateFrustum2d(0, 0);
    upperRight = frustum.upperRightCorner(0);
    lowerLeft = frustum.lowerLeftCorner(0);
    left = lowerLeft.x;
    bottom = lowerLeft.y;
    right = upperRight.x;
    top = upperRight.y;

    // The cell measured is the previous frame's spacing.
    Qor::Vector2<float> a = pointToWindow(Qor::Vector3(left, 0, 0));
    Qor::Vector2<float> b = pointToWindow(Qor::Vector3(left + spacing, 0, 0));
    adapt(b.x - a.x);

    // Hiding the grid skips only the lines; the view is still measured, so snapping keeps
    // following the zoom.
    if (!visible) return;
    glBegin(GL_LINES);
    for (float x : linePositions(left, right, spacing)) {
        glVertex3f(x, top, 0);
        glVertex3f(x, bottom, 0);
    }
    for (float y : linePositions(bottom, top, spacing)) {
        glVertex3f(left, y, 0);
        glVertex3f(right, y, 0);
    }
    glEnd();
}

Qor::Vector2<float> EditorGrid::snap_to_point(Qor::Vector2<float> point) {
    float s = spacing;
    float ox = gridRule(lowerLeft.x, s);
    float oy = gridRule(lowerLeft.y, s);
    // Adding 0.5 before the cast rounds a positive offset to the nearest line: 2.6 steps become 3,
    // 2.4 become 2.
    int nx = (int)((point.x - ox) / s + 0.5f);
    int ny = (int)((point.y - oy) / s + 0.5f);
    return Qor::Vector2<float>(ox + nx * s, oy + ny * s);
}

float EditorGrid::snap_grid(float value, bool useCellWidth) {
    return gridRule(value, useCellWidth ? cellWidth : spacing);
}

float EditorGrid::get_grid_size() { return spacing; }
