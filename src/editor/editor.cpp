// The editor's construction and its frame.
#include "editor.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "device.h"
#include "editordraw.h"
#include "globalconfig.h"
#include "keybindings.h"
#include "ktbasicdialog.h"
#include "ktfileselect.h"
#include "ktobjectselect.h"
#include "ktpolygonproperties.h"
#include "quiblimits.h"
#include "renderer.h"
#include "resourcelist.h"
#include "sdlwrap.h"

namespace {
// Gives null while there is no device, so callers test the result before they use it and a frame
// can still run without a renderer.
Qor::Renderer* deviceRenderer() {
    Qor::Device* d = Qor::globalDevice();
    return d ? d->renderer : nullptr;
}
}  // namespace

Editor::Editor() {
    // addButton lowers pos.y by 30 after placing each button, so a column is laid out just by the
    // order of the calls: Exit lands at 700, Open at 670 and Help at 520. Moving a call moves its
    // button.
    Qor::Vector2<float> pos(0, 700);
    addButton(exitButton, pos, "Exit", false);
    addButton(openButton, pos, "Open", false);
    addButton(saveButton, pos, "Save", false);
    addButton(saveAsButton, pos, "Save As", false);
    addButton(newLevelButton, pos, "New Level", false);
    addButton(playtestButton, pos, "Playtest", false);
    addButton(helpButton, pos, "Help", false);
    pos = Qor::Vector2<float>(0, 450);
    addButton(resetZoomButton, pos, "Reset Zoom", false);
    addButton(referenceImageButton, pos, "Reference Image", false);
    pos = Qor::Vector2<float>(0, 350);
    addButton(moveButton, pos, "Move", true);
    addButton(multiPointButton, pos, "MultiPoint Mode", true);
    addButton(createVertexButton, pos, "Create Vertex", true);
    addButton(createObjectButton, pos, "Create Object", true);
    addButton(deleteButton, pos, "Delete", true);
    addButton(deletePolygonButton, pos, "Delete Polygon", true);
    addButton(setPropertiesButton, pos, "Set Properties", true);
    // The seven mode buttons run from 350 down to 170 and leave pos.y at 140; the extra 50 puts
    // Set Object at 90, apart from the modes. The labels then start at 60.
    pos.y -= 50;
    addButton(setObjectButton, pos, "Set Object", false);
    // One mode must be selected from the start, since handleCommands only moves the selection from
    // one mode button to another.
    moveButton.selected = true;

    labelPosition = pos + Qor::Vector2<float>(15, 0);
    zoom = 1;
    editState = 0;

    messageDialog = new ktBasicDialog(nullptr, Qor::Vector2<float>(300, 300), Qor::Vector2<float>(500, 300));
    messageDialog->visible = false;
    fileDialog = new ktFileSelect(nullptr, Qor::Vector2<float>(200, 100), Qor::Vector2<float>(600, 510));
    fileDialog->visible = false;
    objectDialog = new ktObjectSelect(nullptr, Qor::Vector2<float>(500, 100), Qor::Vector2<float>(400, 540));
    objectDialog->visible = false;
    // The names go in by the order of enabledObjects, because currentObjectType uses the selected
    // row as an index into that same array.
    for (int type : enabledObjects) objectDialog->items.push_back(QuibObject::getName(type));
    objectDialog->selectedIndex = 0;
    polygonDialog =
        new ktPolygonProperties(nullptr, Qor::Vector2<float>(500, 200), Qor::Vector2<float>(400, 410));
    polygonDialog->visible = false;

    dialog = DIALOG_NONE;
    // The starting level has to exist before restartHistory and markSaved below, which both record
    // what the level holds at that moment.
    resetLevel();
    camera = Qor::Vector2<float>(0, 0);
    fileName = "";
    zoom = 1;
    tooltip = 0;
    restartHistory();
    markSaved();
    referenceImage = nullptr;
    // Loading, resetting and undo all change this same level member in place, so handing over its
    // address once is enough.
    renderer.setLevel(&level);
}

// The constructor made these four dialogs and the editor owns them; copying is deleted in the
// class, so no second editor can delete them again.
Editor::~Editor() {
    delete messageDialog;
    delete fileDialog;
    delete objectDialog;
    delete polygonDialog;
}

// Storing the current level right after clearing gives undo a first state to go back to, and
// takeSnapshot one to compare with. Call it after the level has been replaced, not before.
void Editor::restartHistory() {
    undo.clear();
    undo.changeLevel(level);
}

// A frame polls input, draws the world, then the toolbar and dialogs in screen coordinates, and
// only then acts on commands and the mouse. Edits are therefore seen in the next frame. The
// snapshot follows the edits and comes before the undo keys, so an edit of this frame is already
// in the history when undo runs.
int Editor::update(float dt) {
    Qor::Renderer* r = deviceRenderer();
    ResourceList* res = g_resources;
    exitConfirmed = false;

    // 1
    glDisable(GL_DEPTH_TEST);
    poll_sdl();
    levelChanged = false;
    // 2
    if (dialog == DIALOG_NONE) handleViewKeys(dt);
    // 3: world pass
    if (r && res) r->setMatrix(Qor::PROJECTION, res->projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Points are moved by the camera first and scaled second, so zooming keeps the camera position
    // in the centre. With the camera at x 2 and zoom 5, a point at x 3 comes out at (3 - 2) * 5 =
    // 5.
    glScalef(zoom, zoom, 1);
    glTranslatef(-camera.x, -camera.y, -4);
    // 4
    grid.draw();
    // 5
    if (referenceImage) {
        // The picture must leave no depth values behind, or parts of the level drawn later with
        // the depth test could fail against it.
        glDepthMask(GL_FALSE);
        glColor4f(1, 1, 1, 1);
        glPushMatrix();
        glTranslatef(referencePosition.x, referencePosition.y, 0);
        glScalef(referenceScale, referenceScale, 1);
        glEnable(GL_TEXTURE_2D);
        referenceImage->bind();
        // The square runs from -1 to 1, so referencePosition is the picture's centre and its side
        // is twice referenceScale; a picture that is not square is stretched to fit.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glPopMatrix();
        glDepthMask(GL_TRUE);
    }
    // 6
    glEnable(GL_DEPTH_TEST);
    drawVertices();
    // 7
    if (r) {
        // The renderer came from the global device, so a non-null r means there is a device here.
        Qor::Device* d = Qor::globalDevice();
        renderer.animTime += d->frameLength;
        Qor::Frustum frustum;
        // The culling volume is taken from the matrices of the world pass, so this has to come
        // before the 2-D pass replaces them.
        frustum.createFromClipMatrix(r->getMatrix(Qor::MODELVIEW_PROJECTION));
        renderer.drawEditorStyle(&frustum);
    }
    // 8
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    // Dividing by zoom keeps the stars the same size on screen: at zoom 5 the size is 0.01, which
    // the view scales back to 0.05.
    float starSize = 0.05f / zoom;
    // 9: keep the pointer off the toolbar and the top bar while editing
    if (editState != 0) {
        int x, y;
        get_mouse_pos(&x, &y);
        if (x <= 170) {
            // The local x is corrected too, so that the second call keeps it: a pointer at (100,
            // 750) ends at (172, 733) and is not sent back over the toolbar.
            x = 172;
            set_mouse_pos(172, y);
        }
        if (y > 733) {
            y = 733;
            set_mouse_pos(x, 733);
        }
    }
    // 10
    int mx, my;
    // Read again because the step above may just have moved the pointer.
    get_mouse_pos(&mx, &my);
    Qor::Vector2<float> mouse((float)mx, (float)my);
    // unprojectMouse reads the matrices GL holds now, so it must run while those of the world pass
    // are still loaded.
    mousePoint = unprojectMouse();
    // 11
    if (key_down(KEY_LSHIFT)) {
        // The snapped point replaces mousePoint itself, so the selection box and the mouse
        // dispatch later in the frame use it as well, not just the red marker.
        mousePoint = grid.snap_to_point(mousePoint);
        float s = grid.spacing / 10;
        editordraw::color(1, 0, 0);
        editordraw::fillRect(mousePoint.x - s, mousePoint.y - s, mousePoint.x + s, mousePoint.y + s);
    }
    // 12
    if (!multiPointButton.selected) {
        selectedPoints.clear();
        boxSelecting = false;
    }
    // 13
    editordraw::color(1, 1, 0);
    drawVertexList(selectedPoints);
    editordraw::color(0, 1, 0);
    drawSpinstarsOfList(activePoints, starSize);
    if (boxSelecting) {
        if (boxUnselect)
            editordraw::color(1, 0.3f, 0.3f);
        else
            editordraw::color(1, 1, 0);
        editordraw::outlineRect(boxStart.x, boxStart.y, mousePoint.x, mousePoint.y);
    }
    // 14: 2-D pass
    if (r && res) r->setMatrix(Qor::PROJECTION, res->ortho);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    float screenWidth = Qor::globalDevice() ? Qor::globalDevice()->fakeWidth : 1023.0f;
    editordraw::color(0.2f, 0.2f, 0.2f);
    editordraw::fillRect(0, 0, 170, 767);
    editordraw::fillRect(0, 732, screenWidth, 767);
    // 15
    selectTooltip();
    editordraw::color(1, 1, 1);
    editordraw::text(editorTips[tooltip], 10, 742);
    glDisable(GL_TEXTURE_2D);
    // 16
    messageDialog->update(mouse);
    fileDialog->update(mouse);
    objectDialog->update(mouse);
    polygonDialog->update(mouse);
    // 17
    glDisable(GL_TEXTURE_2D);
    for (Button* b : commandButtons) b->enabled = dialog == DIALOG_NONE;
    for (Button* b : modeButtons) b->enabled = dialog == DIALOG_NONE;
    for (Button* b : commandButtons) b->draw();
    for (Button* b : modeButtons) b->draw();
    // 18
    editordraw::color(1, 1, 1);
    int sel = objectDialog->selectedIndex;
    if (sel >= 0 && sel < (int)objectDialog->items.size())
        editordraw::text(objectDialog->items[sel], labelPosition.x, labelPosition.y);
    Qor::Vector2<float> shown = mousePoint;
    // With a single active point the label shows where that point really is, which can differ from
    // the place under the pointer.
    if (activePoints.size() == 1) shown = *activePoints.front();
    char buf[96];
    snprintf(buf, sizeof buf, "(%.3f,%.3f)", shown.x, shown.y);
    editordraw::text(buf, labelPosition.x, labelPosition.y - 20);
    // The first stored state is the starting level and not an edit, so the total is one less than
    // the number of states: four states show as 3.
    snprintf(buf, sizeof buf, "Undo: %d/%d", undo.position, (int)undo.levels.size() - 1);
    editordraw::text(buf, labelPosition.x, labelPosition.y - 40);
    glDisable(GL_TEXTURE_2D);
    // 19
    if (handleCommands() == PLAYTEST) return PLAYTEST;
    // The map's mouse dispatch: only with no dialog open and the pointer over
    // the working area (or an edit in progress, which keeps it there).
    if (dialog == DIALOG_NONE && (editState != 0 || (mx > 170 && my < 732))) handleMouseActions(mousePoint);
    // 20
    if (levelChanged) {
        takeSnapshot();
        levelChanged = false;
    }
    // 21
    for (const KeyPress& p : key_presses())
        if (p.key == 122) printf("z pressed ctrl=%d at time %d\n", (int)p.ctrl, (int)sdlwrap_ticks());
    // 22
    handleUndoKeys();
    // 23
    if (g_config.getInt("Video", "fullscreen") != 0) drawMouse();
    // 24
    return exitConfirmed ? LEAVE : STAY;
}

void Editor::handleViewKeys(float dt) {
    // The division by zoom keeps the scrolling speed on screen the same: for dt 0.05 the step is
    // 0.1 at zoom 1 and 0.02 at zoom 5, and both look like 0.1.
    float step = 2 * dt / zoom;
    if (key_down(KEY_TAB)) step /= 12;
    if (key_down(KEY_LEFT)) camera.x -= step;
    if (key_down(KEY_RIGHT)) camera.x += step;
    if (key_down(KEY_UP)) camera.y += step;
    if (key_down(KEY_DOWN)) camera.y -= step;
    // Nothing can be placed past the coordinate bound, so the view stops there.
    camera = QuibLimits::clamp(camera);
    // A long frame (a stall of a second or more) must not take the shrinking
    // factor to zero or below, which would lose or mirror the view and the
    // picture: one frame at most halves them.
    const float shrink = std::max(1 - dt, 0.5f);
    if (key_down(KEY_OPEN_SQUARE_BRACKET)) zoom *= shrink;
    if (key_down(KEY_CLOSE_SQUARE_BRACKET)) zoom *= (1 + dt);
    float rstep = dt / zoom;
    if (key_down(97)) referencePosition.x -= rstep;
    if (key_down(100)) referencePosition.x += rstep;
    if (key_down(119)) referencePosition.y += rstep;
    if (key_down(115)) referencePosition.y -= rstep;
    if (key_down(113)) referenceScale *= shrink;
    if (key_down(101)) referenceScale *= (1 + dt);
    int wheel = get_wheel_state();
    if (wheel == 1) zoom *= 1.1f;
    if (wheel == 2) zoom /= 1.1f;
    // The limits come after every key and wheel change. They keep zoom above zero, which matters
    // because the scroll steps and the star size divide by it.
    if (zoom > 20) zoom = 20;
    if (zoom < 0.005f) zoom = 0.005f;
}

namespace {
// The same polygons and objects: what the designer sees and saves.
bool sameContent(const QuibLevel& a, const QuibLevel& b) {
    // Equal counts are checked first, since the loops below index b with the positions of a. Order
    // counts: the same polygons in another order are a different level.
    if (a.polygons.size() != b.polygons.size() || a.objects.size() != b.objects.size()) return false;
    for (size_t i = 0; i < a.polygons.size(); ++i) {
        const QuibPolygon &p = a.polygons[i], &q = b.polygons[i];
        if (p.vertices != q.vertices || p.texture != q.texture || p.properties != q.properties) return false;
    }
    for (size_t i = 0; i < a.objects.size(); ++i) {
        const QuibObject &o = a.objects[i], &r = b.objects[i];
        if (o.x != r.x || o.y != r.y || o.type != r.type || o.sub != r.sub) return false;
    }
    return true;
}
}  // namespace

// Contents are compared instead of keeping a flag, so undoing back to the saved state leaves
// nothing unsaved.
bool Editor::hasUnsavedChanges() const { return !sameContent(level, savedLevel); }

void Editor::takeSnapshot() {
    // While a point is being placed, the point that follows the pointer is not
    // part of the drawing yet: when the snapshot is taken it sits on top of the
    // point just placed (or clicked), and undo would bring it back as a hidden
    // duplicate vertex.
    QuibLevel shown = level;
    if (editState == EDIT_PLACING && !activePoints.empty()) {
        // The active point is a pointer into the edited level, not into the copy, so it has to be
        // looked up there.
        std::pair<QuibPolygon*, int> found = findPolygon(activePoints.front());
        if (found.first) {
            // The distance from the start of the array is the polygon's index, which also fits the
            // copy: a pointer to the third polygon gives 2. The vertex is then erased from the
            // copy alone, and the edit in progress keeps its point.
            auto& verts = shown.polygons[found.first - level.polygons.data()].vertices;
            verts.erase(verts.begin() + found.second);
        }
    }
    // A frame that ends as the history's current state (a point added and then
    // cancelled) adds no step that undo would spend on nothing.
    if (!undo.levels.empty() && sameContent(shown, undo.levels[undo.position])) return;
    undo.changeLevel(shown);
}

void Editor::handleUndoKeys() {
    if (dialog != DIALOG_NONE || editState != 0) return;
    // Ctrl as it was when the letter went down: it may be up again by now.
    bool undoPressed = false, redoPressed = false;
    for (const KeyPress& p : key_presses()) {
        undoPressed = undoPressed || (p.ctrl && p.key == 122);
        redoPressed = redoPressed || (p.ctrl && p.key == 121);
    }
    // When both keys were pressed in one frame, undo wins and redo is dropped.
    if (undoPressed)
        undo.undo(level);
    else if (redoPressed)
        undo.redo(level);
    else
        return;
    // Both lists hold pointers into the level that has just been replaced, so keeping them would
    // leave them pointing at vertices that may be gone.
    selectedPoints.clear();
    activePoints.clear();
}

// Finds the level point under the mouse by turning the pixel into a line from the near to the far
// plane and cutting that line with the plane z = 0, where the level is drawn.
Qor::Vector2<float> Editor::unprojectMouse() {
    GLdouble model[16] = {}, proj[16] = {};
    GLint view[4] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    int px, py;
    get_mouse_pixels(&px, &py);
    // Mouse pixels count from the top and GL window coordinates from the bottom: in a view 768
    // high, pixel row 100 becomes 668.
    double wx = px, wy = (double)view[3] - py;
    double nx, ny, nz, fx, fy, fz;
    if (!gluUnProject(wx, wy, 0, model, proj, view, &nx, &ny, &nz) ||
        !gluUnProject(wx, wy, 1, model, proj, view, &fx, &fy, &fz))
        return Qor::Vector2<float>(0, 0);  // no usable view (no GL context)
    double dz = fz - nz;
    // The line runs parallel to the level plane and has no single crossing, so the near point
    // stands in and the division below is avoided.
    if (dz == 0) return Qor::Vector2<float>((float)nx, (float)ny);
    // t is how far along the line z reaches 0. With nz = 3 and fz = -97, dz is -100 and t is 0.03,
    // so x and y go 3 percent of the way from near to far.
    double t = -nz / dz;
    return Qor::Vector2<float>((float)(nx + t * (fx - nx)), (float)(ny + t * (fy - ny)));
}

void Editor::drawVertices() {
    glDisable(GL_DEPTH_TEST);
    // Saves the point size, so that the 4 set here does not carry over to later drawing.
    glPushAttrib(GL_POINT_BIT);
    glPointSize(4);
    glColor3f(0.6f, 0.6f, 0.6f);
    glBegin(GL_POINTS);
    for (const auto& p : level.polygons)
        for (const auto& v : p.vertices) glVertex2f(v.x, v.y);
    glEnd();
    glPopAttrib();
}

// Draws in whatever colour the caller has set. The pointers are followed as they are, so the list
// must hold no point that has been deleted.
void drawVertexList(const PointList& points) {
    glDisable(GL_DEPTH_TEST);
    glPushAttrib(GL_POINT_BIT);
    glPointSize(8);
    glBegin(GL_POINTS);
    for (const auto* p : points) glVertex2f(p->x, p->y);
    glEnd();
    glPopAttrib();
}

void drawSpinstarsOfList(const PointList& points, float size) {
    for (const auto* p : points) {
        glPushMatrix();
        glTranslatef(p->x, p->y, 0);
        drawSpinstar(size);
        glPopMatrix();
    }
}

void drawSpinstar(float size) {
    glDisable(GL_DEPTH_TEST);
    // The angle comes from the clock and not from a count of frames, so the star turns 2 radians a
    // second at any frame rate; the minus sign makes it clockwise.
    float angle = -2.0f * ((float)sdlwrap_ticks() / 1000.0f);
    glBegin(GL_LINE_STRIP);
    // Nine points at steps of 45 degrees make four long tips with short ones between. The ninth
    // falls on the first, with the same even-step radius, and so closes the line strip.
    for (int i = 0; i <= 8; ++i) {
        angle += 3.14159265f / 4;
        float radius = (i % 2 == 0) ? size : size / 4;
        glVertex2f(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
}

// Uses screen coordinates, so it needs the matrices of the 2-D pass, and it is called after the
// other drawing to lie on top. The first corner is the pointer's exact position; the others hang
// below it, as y grows upwards.
void Editor::drawMouse() {
    int x, y;
    get_mouse_pos(&x, &y);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f((float)x, (float)y);
    glVertex2f((float)x + 3, (float)y - 12);
    glVertex2f((float)x + 10, (float)y - 10);
    glEnd();
}
