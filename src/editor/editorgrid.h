#pragma once
// The editor's background grid. Its spacing follows the zoom: every draw
// measures how many window pixels one cell covers and halves or doubles the
// spacing (one step per draw) to keep cells between 20 and 50 pixels wide.
// Snapping moves a level point to the nearest grid crossing of that view.
#include <vector>

#include "frustum.h"
#include "vector2.h"
#include "vector3.h"

namespace Qor {
class Renderer;
}

class EditorGrid {
public:
    EditorGrid();
    ~EditorGrid();

    // Measures the current view, adapts the spacing and draws the lines.
    void draw();
    // The adaptation step of draw for a measured cell width in pixels.
    void adapt(float measuredCellWidth);
    Qor::Vector2<float> snap_to_point(Qor::Vector2<float> point);
    float snap_grid(float value, bool useCellWidth);
    float get_grid_size();

    // The grid rule: v to a multiple of step (nearest for positive values,
    // exact halves down; negative values towards zero).
    static float gridRule(float v, float step);
    // Positions of the lines from G(from) while below G(to) + step. Counted by
    // index and capped at MAX_LINES, so a view far from the origin (where
    // adding the step no longer changes a float) cannot loop for ever.
    static std::vector<float> linePositions(float from, float to, float step);
    static constexpr int MAX_LINES = 10000;

    Qor::Vector3 lowerLeft;
    Qor::Vector3 upperRight;
    bool visible;
    bool changed;
    float factor;
    float spacing;
    float left = 0, right = 0, top = 0, bottom = 0;
    float cellWidth;
    Qor::Frustum frustum;
    Qor::Renderer* renderer = nullptr;
};
