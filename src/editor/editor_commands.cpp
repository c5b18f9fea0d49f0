// The toolbar, its commands, the dialogs' results and the save check.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "device.h"
#include "edgecrossings.h"
#include "editor.h"
#include "ktbasicdialog.h"
#include "ktfileselect.h"
#include "ktobjectselect.h"
#include "ktpolygonproperties.h"
#include "kttextbox.h"
#include "kttextedit.h"
#include "plainfilename.h"
#include "renderer.h"
#include "sdlwrap.h"
#include "utils.h"

const char* const editorTips[9] = {
    "Vaultwing Editor.",
    "Left click a vertex to move it. Left click again to release. Right click cancels.",
    "Left click on empty space to create a new polygon.  Left or right click a vertex to create a new point.",
    "Left click to place a new point. Right click cancels.",
    "Left click creates an object of the current type.",
    "Left click a vertex or object to delete it.  (If a polygon has less than 3 vertices, it is deleted).",
    "Left click a vertex to delete the polygon containing that vertex.",
    "Left click a vertex to edit the properties of the polygon containing that vertex.",
    "LC=box select, RC=box unselect, ALT+LC=point sel, ALT+RC=point desel, DEL=delete, CTRL+LC=move"};

const int enabledObjects[15] = {2, 8, 1, 10, 16, 15, 13, 14, 17, 12, 5, 11, 3, 4, 9};

const char* const PLAYTEST_LEVEL = "lev/Custom Levels/Playtest.quib";

namespace {
const char* const CROSSING_SAVE =
    "Save Error: One more more lines intersect. Your view is centered on the first intersection. You must "
    "fix "
    "this problem before you can save.";
const char* const CROSSING_SAVE_AS =
    "Save Error: One or more lines intersect. Your view is centered on the first intersection. You must fix "
    "this problem before you can save.";
const char* const NO_NAME =
    "Save Error: Type a name for the level. It is one file in the folder shown, without folders of its own; "
    "a name that begins with a dot is hidden, and Open would not list it.";
const char* const OUTSIDE_CUSTOM_LEVELS =
    "Save Error: Levels are saved in Custom Levels or a folder inside it.";
const char* const HELP_TEXT =
    "Editor help:\nScroll wheel or [ and ] = zoom in and out\nCTRL+Z = undo\nCTRL+Y = redo\nArrow Keys = "
    "scroll "
    "map\nW,A,S,D & Q,E move and zoom reference image\nHold SHIFT for snap-to-grid";
// Whether the file of a level path would be hidden: the Open dialog lists no
// name that begins with a dot. An empty name, or one that is only an
// extension, gives "dir/.quib".
bool hiddenFile(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    return start < path.size() && path[start] == '.';
}

// Where a folder really is, its links followed; empty when it is not there.
std::string resolvedPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Whether `folder` names `base` or a folder below it.
bool atOrBelow(const std::string& folder, const std::string& base) {
    return folder == base || folder.compare(0, base.size() + 1, base + "/") == 0;
}

// Whether a folder of the file dialog is Custom Levels or one inside it: by
// its name, and by where it really is, since a folder inside that is a
// symbolic link may lead anywhere.
bool insideCustomLevels(const std::string& folder) {
    const std::string base = getEditorBaseDir();
    if (!atOrBelow(folder, base)) return false;
    if (folder != base) {
        size_t start = base.size() + 1;
        for (size_t end; (end = folder.find('/', start)) != std::string::npos; start = end + 1)
            if (!isPlainFileName(folder.substr(start, end - start))) return false;
        if (!isPlainFileName(folder.substr(start))) return false;
    }
    const std::string realBase = resolvedPath(base), realFolder = resolvedPath(folder);
    return !realBase.empty() && !realFolder.empty() && atOrBelow(realFolder, realBase);
}
}  // namespace

std::string getEditorBaseDir() { return getWorkingDirectory() + "/lev/Custom Levels"; }

std::string levelFileName(const std::string& path) {
    size_t sep = path.find_last_of("/\\");
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot >= start) return path.substr(0, dot) + ".quib";
    return path + ".quib";
}

void Editor::addButton(Button& button, Qor::Vector2<float>& position, const std::string& caption, bool mode) {
    button.set(position, Qor::Vector2<float>(160, 30), caption);
    position.y -= 30;
    if (mode)
        modeButtons.push_back(&button);
    else
        commandButtons.push_back(&button);
}

Button* Editor::selectedMode() {
    for (Button* b : modeButtons)
        if (b->selected) return b;
    return nullptr;
}

void Editor::selectTooltip() {
    if (moveButton.selected)
        tooltip = 1;
    else if (createVertexButton.selected)
        tooltip = editState == 2 ? 3 : 2;
    else if (createObjectButton.selected)
        tooltip = 4;
    else if (deleteButton.selected)
        tooltip = 5;
    else if (deletePolygonButton.selected)
        tooltip = 6;
    else if (setPropertiesButton.selected)
        tooltip = 7;
    else if (multiPointButton.selected)
        tooltip = 8;
}

void Editor::saveLevelAs(const std::string& name, bool replacing) {
    if (level.save(name) != 0) {
        infoDialog("Failed to save file:\n" + name);
        return;
    }
    if (replacing) removeOtherSpellings(name);
    markSaved();
    fileName = name;
    infoDialog("Level saved as:\n" + name);
    zoom = 1;
}

void Editor::infoDialog(const std::string& text) {
    messageDialog->setButtons(0);
    messageDialog->textBox->setText(text);
    dialog = DIALOG_INFO;
    messageDialog->visible = true;
}

void Editor::questionDialog(const std::string& text, int kind) {
    messageDialog->setButtons(1);
    messageDialog->textBox->setText(text);
    // An answer to an earlier question must not count for this one: it may
    // be read in the frame that asks, before the dialog has run.
    messageDialog->result = 0;
    dialog = kind;
    messageDialog->visible = true;
}

void Editor::resetLevel() {
    level.objects.clear();
    level.polygons.clear();
    level.objects.push_back(QuibObject(-0.5f, 0, 4, 0));
    level.objects.push_back(QuibObject(0.5f, 0, 1, 0));
}

int Editor::loadLevel(const std::string& path) {
    // Loaded aside first: a file that cannot be read (a mistyped name, a
    // damaged level) must not wipe the level being edited.
    QuibLevel loaded;
    int result = loaded.loadFromFilesystem(path);
    if (result != 0) {
        printf("could not load level %s (%d)\n", path.c_str(), result);
        return result;
    }
    fileName = path;
    level = loaded;
    camera = level.getStart();
    printf("start=%f %f\n", camera.x, camera.y);
    activePoints.clear();
    selectedPoints.clear();
    restartHistory();
    markSaved();
    return result;
}

void Editor::showOpenDialog() {
    fileDialog->visible = true;
    fileDialog->setBaseDir(getEditorBaseDir());
    dialog = DIALOG_OPEN;
}

int Editor::currentObjectType() const {
    int i = objectDialog->selectedIndex;
    if (i < 0 || i >= 15) i = 0;
    return enabledObjects[i];
}

bool Editor::findIntersection(Qor::Vector2<float>& at) {
    // The loader's crossing bound counts with the same test.
    return EdgeCrossings::findAny(level.polygons, at);
}

int Editor::handleCommands() {
    const bool dialogWasOpen = dialog != DIALOG_NONE;
    // 1: exit confirmation
    if (dialog == DIALOG_EXIT) {
        if (messageDialog->result == 1) {
            dialog = DIALOG_NONE;
            exitConfirmed = true;
        } else if (messageDialog->result == 2) {
            dialog = DIALOG_NONE;
        }
    }
    // 2: new level confirmation
    if (dialog == DIALOG_NEW_LEVEL) {
        if (messageDialog->result == 1) {
            resetLevel();
            camera = Qor::Vector2<float>(0, 0);
            fileName = "";
            zoom = 1;
            activePoints.clear();
            selectedPoints.clear();
            restartHistory();
            markSaved();
            dialog = DIALOG_NONE;
        } else if (messageDialog->result == 2) {
            dialog = DIALOG_NONE;
        }
    }
    // 3: open
    if (dialog == DIALOG_OPEN) {
        if (fileDialog->result == 1) {
            std::string path = fileDialog->currentDir + "/" + fileDialog->nameField->text;
            int loaded = loadLevel(path);
            printf("loading level %s\n", path.c_str());
            dialog = DIALOG_NONE;
            zoom = 1;
            if (loaded != 0) infoDialog("Failed to load file:\n" + path);
        } else if (fileDialog->result == 2) {
            dialog = DIALOG_NONE;
        }
    }
    // The file dialog for Open, once the designer has agreed to drop the level
    // on screen; after the open step, which reads the file dialog's result
    // only from the next frame on, when the dialog has run.
    if (dialog == DIALOG_OPEN_CONFIRM) {
        if (messageDialog->result == 1) {
            showOpenDialog();
        } else if (messageDialog->result == 2) {
            dialog = DIALOG_NONE;
        }
    }
    // 4: reference image
    if (dialog == DIALOG_REFERENCE) {
        if (fileDialog->result == 1) {
            std::string path = fileDialog->currentDir + "/" + fileDialog->nameField->text;
            printf("loading image %s\n", path.c_str());
            Qor::Device* d = Qor::globalDevice();
            if (d && d->renderer) referenceImage = d->renderer->getTexture(path);
            dialog = DIALOG_NONE;
            referenceScale = 1;
            referencePosition = Qor::Vector2<float>(0, 0);
        } else if (fileDialog->result == 2) {
            referenceImage = nullptr;
            dialog = DIALOG_NONE;
        }
    }
    // 5: save as
    if (dialog == DIALOG_SAVE_AS) {
        if (fileDialog->result == 1) {
            const std::string& typed = fileDialog->nameField->text;
            std::string name = levelFileName(fileDialog->currentDir + "/" + typed);
            // A typed "../x" or "a/b" would write beside or below the folder shown.
            if (hiddenFile(name) || !isPlainFileName(typed)) {
                infoDialog(NO_NAME);
            } else if (!insideCustomLevels(fileDialog->currentDir)) {
                infoDialog(OUTSIDE_CUSTOM_LEVELS);
            } else if (!filesNamedIgnoringCase(name).empty()) {
                // A level of that name, in any letter case, is there: it is
                // replaced only once the designer says so.
                pendingSaveAs = name;
                questionDialog("Overwrite?", DIALOG_OVERWRITE);
            } else {
                saveLevelAs(name, false);
            }
        } else if (fileDialog->result == 2) {
            dialog = DIALOG_NONE;
        }
    }
    if (dialog == DIALOG_OVERWRITE) {
        if (messageDialog->result == 1) {
            saveLevelAs(pendingSaveAs, true);
            pendingSaveAs.clear();
        } else if (messageDialog->result == 2) {
            // Back to the file dialog, the name still typed, for another one.
            pendingSaveAs.clear();
            fileDialog->result = 0;
            fileDialog->visible = true;
            dialog = DIALOG_SAVE_AS;
        }
    }
    // 6-8: dialogs that close by hiding
    if (!messageDialog->visible && dialog == DIALOG_INFO) dialog = DIALOG_NONE;
    if (!objectDialog->visible && dialog == DIALOG_OBJECT) {
        dialog = DIALOG_NONE;
        for (Button* b : modeButtons) b->selected = false;
        createObjectButton.selected = true;
    }
    if (dialog == DIALOG_POLYGON && !polygonDialog->visible) {
        dialog = DIALOG_NONE;
        levelChanged = true;  // the page wrote its polygon on closing
    }
    // The press that closed a dialog this frame (a double click on a list
    // row) is the dialog's: neither the toolbar nor the map may take it as
    // theirs. Only once the dialog is gone, so that a list that stays open
    // still times the first press of a double click.
    if (dialogWasOpen && dialog == DIALOG_NONE) {
        button_unpress(1);
        button_unpress(3);
    }
    // 9: the toolbar
    if (dialog != DIALOG_NONE || editState != 0) return STAY;
    for (Button* b : modeButtons)
        if (b->update()) {
            for (Button* o : modeButtons) o->selected = false;
            b->selected = true;
        }
    if (exitButton.update()) {
        questionDialog("If you exit you will lose any unsaved changes. Do you want to exit?", DIALOG_EXIT);
    }
    bool saveClicked = saveButton.update();
    if (saveClicked || playtestButton.update()) {
        Qor::Vector2<float> at;
        if (findIntersection(at)) {
            camera = at;
            zoom = 5;
            infoDialog(CROSSING_SAVE);
        } else if (!saveButton.update()) {
            // Played from the file: a failed save would play the old one.
            if (level.save(PLAYTEST_LEVEL) == 0) return PLAYTEST;
            infoDialog(std::string("Failed to save file:\n") + PLAYTEST_LEVEL);
        } else if (fileName.empty()) {
            infoDialog("You must click \"Save As\" to choose a filename.");
        } else {
            std::string name = levelFileName(fileName);
            if (level.save(name) == 0) {
                markSaved();
                infoDialog("Level saved as:\n" + name);
            } else
                infoDialog("Failed to save file:\n" + name);
        }
    }
    if (newLevelButton.update()) {
        questionDialog("Are you sure you want to start a new level? You will lose any unsaved changes.",
                       DIALOG_NEW_LEVEL);
    }
    if (openButton.update()) {
        // A level with nothing unsaved has nothing to lose: no question.
        if (hasUnsavedChanges())
            questionDialog("Are you sure you want to open a level? You will lose any unsaved changes.",
                           DIALOG_OPEN_CONFIRM);
        else
            showOpenDialog();
    }
    if (referenceImageButton.update()) {
        fileDialog->visible = true;
        fileDialog->setBaseDir(getWorkingDirectory());
        dialog = DIALOG_REFERENCE;
    }
    if (saveAsButton.update()) {
        Qor::Vector2<float> at;
        if (findIntersection(at)) {
            camera = at;
            infoDialog(CROSSING_SAVE_AS);
            zoom = 5;
        } else {
            fileDialog->visible = true;
            fileDialog->setBaseDir(getEditorBaseDir());
            dialog = DIALOG_SAVE_AS;
        }
    }
    if (resetZoomButton.update()) zoom = 1;
    if (helpButton.update()) infoDialog(HELP_TEXT);
    if (setObjectButton.update()) {
        dialog = DIALOG_OBJECT;
        objectDialog->visible = true;
    }
    return STAY;
}
