#pragma once
// The level editor screen: the edited level drawn as an outline over an
// adaptive grid and an optional reference picture, a camera, a toolbar of
// commands and editing modes, four modal dialogs, undo and redo by whole-level
// snapshots, a save check for crossing edges, save, save-as and playtest.
// Input comes only from the editor's own poller (sdlwrap.h).
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "editorbutton.h"
#include "editorgrid.h"
#include "levelrenderer.h"
#include "quiblevel.h"
#include "smartptr.h"
#include "texture.h"
#include "undoinfo.h"
#include "vector2.h"

class ktBasicDialog;
class ktFileSelect;
class ktObjectSelect;
class ktPolygonProperties;

typedef std::list<Qor::Vector2<float>*> PointList;

// The help texts of the top bar, indexed by Editor::tooltip.
extern const char* const editorTips[9];
// The object types the object list offers, in list order.
extern const int enabledObjects[15];
// The playtest level, relative to the working directory.
extern const char* const PLAYTEST_LEVEL;

class Editor {
public:
    // Values of `dialog`.
    enum {
        DIALOG_NONE = 0,
        DIALOG_EXIT = 1,
        DIALOG_INFO = 2,
        DIALOG_OPEN = 3,
        DIALOG_SAVE_AS = 4,
        DIALOG_OBJECT = 5,
        DIALOG_POLYGON = 6,
        DIALOG_NEW_LEVEL = 7,
        DIALOG_REFERENCE = 8,
        DIALOG_OPEN_CONFIRM = 9,
        // Save As onto a level that is there: replace it?
        DIALOG_OVERWRITE = 10
    };
    // Results of update.
    enum { STAY = 0, LEAVE = 1, PLAYTEST = 2 };
    // Values of `editState` (the mouse dispatch's edits); 2 is the one the
    // help text knows.
    enum { EDIT_NONE = 0, EDIT_MOVING = 1, EDIT_PLACING = 2, EDIT_MULTI_MOVE = 3, EDIT_BOX = 4 };

    Editor();
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // One editor frame; dt in seconds.
    int update(float dt);

    // --- drawing ---
    void drawVertices();
    Qor::Vector2<float> unprojectMouse();
    void drawMouse();

    // --- toolbar, commands, dialogs ---
    void addButton(Button& button, Qor::Vector2<float>& position, const std::string& caption, bool mode);
    void selectTooltip();
    void infoDialog(const std::string& text);
    // Shows `text` with Ok and Cancel as dialog `kind`, which reads the answer.
    void questionDialog(const std::string& text, int kind);
    void resetLevel();
    // The loader's code; on failure the edited level, its name and history stay.
    int loadLevel(const std::string& path);
    // Saves the level under a name Save As chose and says how that went;
    // after "Overwrite?" was answered yes, another spelling of the name that
    // the player agreed to replace goes.
    void saveLevelAs(const std::string& name, bool replacing);
    // The save check: true with the first crossing of two edges in at.
    bool findIntersection(Qor::Vector2<float>& at);
    // Camera and reference keys (frame step 2).
    void handleViewKeys(float dt);
    // Dialog results and toolbar commands (frame step 19); PLAYTEST when the
    // playtest level was just written, else STAY.
    int handleCommands();
    // Undo and redo keys (frame step 22).
    void handleUndoKeys();
    // The undo snapshot of an edited frame (step 20): the level as the
    // designer sees it, taken only when it differs from the one undo is at.
    void takeSnapshot();
    // Starts a new history holding just the current level.
    void restartHistory();
    // The level on screen is now what its file holds (or a fresh level).
    void markSaved() { savedLevel = level; }
    // The level on screen differs from the one last started, loaded or saved.
    bool hasUnsavedChanges() const;
    // The file dialog for Open, in the editor's level folder.
    void showOpenDialog();
    // The object type the object list has selected.
    int currentObjectType() const;
    Button* selectedMode();

    // --- editing operations ---
    // The point is taken inside the coordinate bound first: no edit places
    // anything where the loader would refuse it.
    void handleMouseActions(const Qor::Vector2<float>& point);
    void getClosestPoint(const Qor::Vector2<float>& point);
    void boundingBoxSelect(const Qor::Vector2<float>& lo, const Qor::Vector2<float>& hi, PointList& points);
    void boundingBoxObjectSelect(const Qor::Vector2<float>& lo, const Qor::Vector2<float>& hi,
                                 PointList& points);
    std::pair<QuibPolygon*, int> findPolygon(const Qor::Vector2<float>* p);
    void createVertex(const Qor::Vector2<float>& point);
    // Says why an edit was not made (the level is at one of its bounds).
    void refuseEdit(const std::string& why);
    void createObject(int type, const Qor::Vector2<float>& point);
    // Moves the selected points together by delta, or less where that would
    // take one past the coordinate bound.
    void moveSelection(const Qor::Vector2<float>& delta);
    void deleteSingleVertex(const Qor::Vector2<float>* p, bool whole);
    void deleteVerts(const PointList& points, bool whole);
    // Removes a deleted point from both lists (and drops pointers into a
    // polygon that went away).
    void forgetPoints();

    int editState = 0;
    int dialog = 0;
    EditorGrid grid;
    Button exitButton, openButton, saveButton, saveAsButton, newLevelButton, playtestButton, helpButton,
        resetZoomButton, referenceImageButton, moveButton, multiPointButton, createVertexButton, deleteButton,
        deletePolygonButton, setObjectButton, createObjectButton, setPropertiesButton;
    std::vector<Button*> commandButtons;
    std::vector<Button*> modeButtons;
    QuibLevel level;
    Qor::Vector2<float> camera;
    float zoom = 1;
    PointList activePoints;
    PointList selectedPoints;
    std::string fileName;
    // The file Save As would replace, while "Overwrite?" waits for an answer.
    std::string pendingSaveAs;
    ktBasicDialog* messageDialog = nullptr;
    ktFileSelect* fileDialog = nullptr;
    ktObjectSelect* objectDialog = nullptr;
    ktPolygonProperties* polygonDialog = nullptr;
    Qor::Vector2<float> labelPosition;
    int tooltip = 0;
    // New points go after the active vertex; on from the start so that a
    // click on empty space can begin a polygon.
    bool insertAfter = true;
    UndoInfo undo;
    // What the level was when last started, loaded or saved.
    QuibLevel savedLevel;
    bool levelChanged = false;
    Qor::SmartPtr<Qor::Texture> referenceImage;
    Qor::Vector2<float> referencePosition;
    float referenceScale = 1;
    LevelRenderer renderer;

    // State of the mouse dispatch: where a box selection started.
    bool boxSelecting = false;
    bool boxUnselect = false;
    Qor::Vector2<float> boxStart;
    // The level point under the mouse this frame (snapped while SHIFT is held).
    Qor::Vector2<float> mousePoint;
    bool exitConfirmed = false;
};

void drawVertexList(const PointList& points);
void drawSpinstarsOfList(const PointList& points, float size);
void drawSpinstar(float size);
Qor::Vector2<float>* findClosest(const Qor::Vector2<float>& point, const PointList& points);
void convertToStandardBoxCoords(Qor::Vector2<float>& a, Qor::Vector2<float>& b);
void removePoint(PointList& points, const Qor::Vector2<float>* p);
std::string getEditorBaseDir();
// path without the extension of its own file name, plus ".quib": a dot in a
// folder name is kept.
std::string levelFileName(const std::string& path);
