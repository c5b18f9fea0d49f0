// LIBS: vw_editor
// Figures for the editor's per-edit costs on a large level: one undo snapshot
// (a whole copy of the level), one undo step, and the save check for crossing
// edges, which compares every edge with every other.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "editor.h"
#include "undoinfo.h"

// The editor's key bindings live in the program; the benchmark needs none.
__attribute__((weak)) int KEY_BACKSPACE = 8, KEY_LSHIFT = 304, KEY_RSHIFT = 303, KEY_LCTRL = 306,
                          KEY_LALT = 308, KEY_DELETE = 127, KEY_TAB = 9, KEY_LEFT = 276, KEY_RIGHT = 275,
                          KEY_UP = 273, KEY_DOWN = 274, KEY_OPEN_SQUARE_BRACKET = 91,
                          KEY_CLOSE_SQUARE_BRACKET = 93;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// n separate rings of m vertices each: nothing crosses, so the check runs whole.
QuibLevel rings(int n, int m) {
    QuibLevel level;
    for (int i = 0; i < n; ++i) {
        QuibPolygon p;
        for (int k = 0; k < m; ++k) {
            float a = 6.2831853f * k / m;
            p.vertices.push_back(Qor::Vector2<float>(i * 3.0f + std::cos(a), std::sin(a)));
        }
        level.polygons.push_back(p);
    }
    for (int i = 0; i < 200; ++i) level.objects.push_back(QuibObject((float)i, 5, 2, 0));
    return level;
}

}  // namespace

int main() {
    for (int verts : {500, 2000, 8000}) {
        QuibLevel level = rings(verts / 50, 50);
        UndoInfo undo;
        Clock::time_point t = Clock::now();
        for (int i = 0; i < 150; ++i) undo.changeLevel(level);
        double snap = msSince(t) / 150;
        t = Clock::now();
        for (int i = 0; i < 99; ++i) undo.undo(level);
        double step = msSince(t) / 99;
        printf("%5d vertices: snapshot %.3f ms, undo step %.3f ms, history of %zu\n", verts, snap, step,
               undo.levels.size());
    }
    for (int verts : {500, 2000}) {
        Editor editor;
        editor.level = rings(verts / 50, 50);
        Qor::Vector2<float> at;
        Clock::time_point t = Clock::now();
        bool crossed = editor.findIntersection(at);
        printf("%5d vertices: save check %.1f ms (%s)\n", verts, msSince(t), crossed ? "crossing" : "clean");
    }
    return 0;
}
