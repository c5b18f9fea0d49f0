// The map's mouse dispatch: what a click does in each editing mode, as the
// mode's help text tells the user.
#include <algorithm>

#include "editor.h"
#include "keybindings.h"
#include "ktpolygonproperties.h"
#include "quiblimits.h"
#include "sdlwrap.h"

namespace {
Qor::Vector2<float> moveOrigin;  // where a moved point started
Qor::Vector2<float> lastDrag;    // the multi-move's previous mouse point

// Keeps a point from being listed twice: moveSelection adds its shift once per entry, so a
// duplicate would travel twice as far as the rest.
void addUnique(PointList& list, Qor::Vector2<float>* p) {
    if (std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
}
}  // namespace

// The selected toolbar button picks one branch and each branch returns, so a call serves one mode.
// Gestures that last over several frames carry on through editState and the pointers in
// activePoints or selectedPoints; left and right report a press, while button_down tells whether a
// button is still held.
void Editor::handleMouseActions(const Qor::Vector2<float>& pointer) {
    const Qor::Vector2<float> point = QuibLimits::clamp(pointer);
    bool left = button_pressed(1), right = button_pressed(3);

    if (moveButton.selected) {
        if (editState == EDIT_NONE) {
            if (!left) return;
            getClosestPoint(point);
            if (activePoints.empty()) return;
            moveOrigin = *activePoints.front();
            editState = EDIT_MOVING;
            return;
        }
        // A state left by another mode, or a point since dropped from activePoints, ends the move
        // here, before front() could be called on an empty list.
        if (editState != EDIT_MOVING || activePoints.empty()) {
            editState = EDIT_NONE;
            return;
        }
        Qor::Vector2<float>* p = activePoints.front();
        // Right is tested first, so pressing both buttons together cancels: the point returns to
        // its saved position and levelChanged is not set.
        if (right) {
            *p = moveOrigin;
            editState = EDIT_NONE;
        } else if (left) {
            *p = point;
            editState = EDIT_NONE;
            levelChanged = true;
        } else {
            *p = point;  // follows the mouse; one snapshot when released
        }
        return;
    }

    if (createVertexButton.selected) {
        if (editState == EDIT_PLACING) {
            if (activePoints.empty()) {
                editState = EDIT_NONE;
                return;
            }
            if (right) {
                // Takes back the vertex still being placed. With whole false, a polygon of three
                // or fewer vertices goes altogether, so cancelling right after starting one leaves
                // no two-point shape behind.
                deleteSingleVertex(activePoints.front(), false);
                activePoints.clear();
                editState = EDIT_NONE;
                levelChanged = true;
                return;
            }
            *activePoints.front() = point;
            if (left) {
                // The vertex under the mouse is now fixed. If createVertex accepts the point, it
                // inserts the next vertex beside it and puts that one at the front, so later
                // frames drag the new vertex.
                createVertex(point);
                levelChanged = true;
            }
            return;
        }
        if (!left && !right) return;
        getClosestPoint(point);
        if (activePoints.empty()) {
            if (!left) return;
            // createVertex starts a new polygon only when insertAfter is set.
            insertAfter = true;
            createVertex(point);
        } else {
            // Left adds the new point after the clicked vertex, right before it.
            insertAfter = left;
            createVertex(point);
        }
        if (!activePoints.empty()) {
            editState = EDIT_PLACING;
            levelChanged = true;
        }
        return;
    }

    if (createObjectButton.selected) {
        if (left) {
            createObject(currentObjectType(), point);
            levelChanged = true;
        }
        return;
    }

    if (deleteButton.selected || deletePolygonButton.selected) {
        if (!left) return;
        getClosestPoint(point);
        if (activePoints.empty()) return;
        Qor::Vector2<float>* p = activePoints.front();
        activePoints.clear();
        // The flag makes the polygon mode remove the whole polygon. The pick differs too:
        // getClosestPoint adds objects to its candidates for deleteButton, not for
        // deletePolygonButton.
        deleteSingleVertex(p, deletePolygonButton.selected);
        selectedPoints.clear();
        levelChanged = true;
        return;
    }

    if (setPropertiesButton.selected) {
        if (!left) return;
        getClosestPoint(point);
        if (activePoints.empty()) return;
        QuibPolygon* poly = findPolygon(activePoints.front()).first;
        if (!poly) return;
        polygonDialog->setPolygon(poly);
        polygonDialog->visible = true;
        dialog = DIALOG_POLYGON;
        return;
    }

    if (multiPointButton.selected) {
        bool alt = key_down(KEY_LALT), ctrl = key_down(KEY_LCTRL);
        if (editState == EDIT_MULTI_MOVE) {
            // Shifts by the change since the last frame, before the release is tested, so the
            // motion of the final frame still counts.
            moveSelection(point - lastDrag);
            lastDrag = point;
            if (!button_down(1)) {
                editState = EDIT_NONE;
                levelChanged = true;
            }
            return;
        }
        if (boxSelecting) {
            // The box ends when the button that opened it goes up: 3 for unselecting, 1 for
            // selecting.
            int b = boxUnselect ? 3 : 1;
            if (button_down(b)) return;
            PointList inside;
            boundingBoxSelect(boxStart, point, inside);
            boundingBoxObjectSelect(boxStart, point, inside);
            for (Qor::Vector2<float>* p : inside) {
                if (boxUnselect)
                    removePoint(selectedPoints, p);
                else
                    addUnique(selectedPoints, p);
            }
            boxSelecting = false;
            editState = EDIT_NONE;
            return;
        }
        if (key_pressed(KEY_DELETE) && !selectedPoints.empty()) {
            // The copy is needed: selectedPoints is cleared first, and deleteVerts drops entries
            // from that list while it works.
            PointList doomed = selectedPoints;
            activePoints.clear();
            selectedPoints.clear();
            deleteVerts(doomed, false);
            levelChanged = true;
            return;
        }
        if (left && ctrl) {
            if (selectedPoints.empty()) return;
            lastDrag = point;
            editState = EDIT_MULTI_MOVE;
        } else if ((left || right) && alt) {
            getClosestPoint(point);
            if (activePoints.empty()) return;
            if (left)
                addUnique(selectedPoints, activePoints.front());
            else
                removePoint(selectedPoints, activePoints.front());
        } else if (left || right) {
            // An edit state keeps the pointer on the map and the toolbar
            // quiet until the box is released.
            boxSelecting = true;
            boxUnselect = right;
            boxStart = point;
            editState = EDIT_BOX;
        }
        return;
    }
}
