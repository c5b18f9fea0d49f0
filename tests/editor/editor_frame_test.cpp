// Whole editor frames, headless: toolbar commands, dialogs, saving, camera
// keys and the undo keys, driven through the scripted poller.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor.h"
#include "editor_fixture.h"
#include "exfat_folder.h"
#include "file_size_limit.h"
#include "ktbasicdialog.h"
#include "ktbutton.h"
#include "ktfileselect.h"
#include "ktobjectselect.h"
#include "ktpolygonproperties.h"
#include "kttextbox.h"
#include "kttextedit.h"
#include "quiblimits.h"
#include "temp_dir_test.h"
#include "utils.h"

using namespace edtest;
using V = Qor::Vector2<float>;

namespace {
// Centres of the toolbar buttons and the dialogs' buttons, virtual screen.
const V EXIT(80, 715), OPEN(80, 685), SAVE(80, 655), SAVE_AS(80, 625), NEW_LEVEL(80, 595), PLAYTEST(80, 565),
    HELP(80, 535), RESET_ZOOM(80, 465), MULTIPOINT(80, 335), CREATE_VERTEX(80, 305), CREATE_OBJECT(80, 275),
    DELETE_MODE(80, 245), SET_OBJECT(80, 105);
const V MSG_OK_OF_TWO(480, 325), MSG_CANCEL(620, 325), MSG_OK_ALONE(550, 325);
const V FILE_OK(675, 125), FILE_CANCEL(755, 125), OBJECT_CLOSE(855, 125);
const V MAP(600, 400);

std::string readFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

QuibPolygon bowTie(float x) {
    QuibPolygon p;
    p.vertices = {{x, 0}, {x + 1, 1}, {x + 1, 0}, {x, 1}};
    return p;
}
}  // namespace

class EditorFrameTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        char tmpl[] = "/tmp/vw_editor_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        oldDir = getWorkingDirectory();
        ASSERT_TRUE(setWorkingDirectory(dir));
        ed.reset(new Editor);
        run();  // the poller's first poll: nothing held counts as a press
    }
    void TearDown() override {
        ed.reset();
        setWorkingDirectory(oldDir);
        vwtest::removeTree(dir);
        EditorTest::TearDown();
    }
    // One editor frame with these keys and buttons held.
    int run(std::initializer_list<int> keys = {}, uint8_t buttons = 0, float dt = 0.016f) {
        std::memset(script().keys, 0, sizeof script().keys);
        for (int k : keys) script().keys[k] = 1;
        script().buttons = buttons;
        script().now += 16;
        device.input->endFrame();
        return ed->update(dt);
    }
    // Press and release the left button at a virtual point; the result of
    // the release frame (when a dialog reports).
    int click(V at) {
        pointAt(at.x, at.y);
        int r = run({}, 1);
        if (r) return r;
        return run({}, 0);
    }
    // A double click: two presses well inside the double-click time, after a
    // pause that keeps them apart from any earlier click.
    void doubleClick(V at) {
        script().now += 1000;
        click(at);
        click(at);
    }
    // Open, confirmed where it asks: the file dialog is showing the editor's
    // level folder.
    void openFileDialog() {
        click(OPEN);
        if (ed->dialog == Editor::DIALOG_OPEN_CONFIRM) click(MSG_OK_OF_TWO);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_OPEN);
    }
    std::string message() const { return ed->messageDialog->textBox->text; }
    void makeLevelFolder() {
        mkdir("lev", 0755);
        mkdir("lev/Custom Levels", 0755);
    }

    std::string dir, oldDir;
    std::unique_ptr<Editor> ed;
};

TEST_F(EditorFrameTest, ExitAsksAndOnlyOkLeaves) {
    EXPECT_EQ(click(EXIT), 0);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_EXIT);
    EXPECT_TRUE(ed->messageDialog->visible);
    EXPECT_EQ(message(), "If you exit you will lose any unsaved changes. Do you want to exit?");
    EXPECT_EQ(click(MSG_CANCEL), 0);
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_FALSE(ed->messageDialog->visible);
    click(EXIT);
    EXPECT_EQ(click(MSG_OK_OF_TWO), Editor::LEAVE);
    EXPECT_EQ(run(), 0);
}

TEST_F(EditorFrameTest, NewLevelOkResetsLevelNameZoomAndHistory) {
    ed->level.polygons.push_back(bowTie(0));
    ed->fileName = "x.quib";
    ed->zoom = 3;
    ed->undo.changeLevel(ed->level);
    click(NEW_LEVEL);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_NEW_LEVEL);
    click(MSG_CANCEL);
    EXPECT_EQ(ed->level.polygons.size(), 1u);
    click(NEW_LEVEL);
    click(MSG_OK_OF_TWO);
    EXPECT_TRUE(ed->level.polygons.empty());
    ASSERT_EQ(ed->level.objects.size(), 2u);
    EXPECT_EQ(ed->level.objects[0].x, -0.5f);
    EXPECT_EQ(ed->fileName, "");
    EXPECT_EQ(ed->zoom, 1);
    EXPECT_EQ(ed->undo.levels.size(), 1u);
    EXPECT_EQ(ed->undo.position, 0);
}

TEST_F(EditorFrameTest, SaveKeepsTheFolderAndReplacesTheExtension) {
    click(SAVE);
    EXPECT_EQ(message(), "You must click \"Save As\" to choose a filename.");
    click(MSG_OK_ALONE);
    EXPECT_EQ(ed->dialog, 0);

    mkdir("levels", 0755);
    ed->fileName = "levels/a.txt";
    click(SAVE);
    EXPECT_EQ(message(), "Level saved as:\nlevels/a.quib");
    EXPECT_TRUE(fileExists("levels/a.quib"));
    EXPECT_EQ(ed->fileName, "levels/a.txt");
    click(MSG_OK_ALONE);

    ed->fileName = "missing/a.quib";
    click(SAVE);
    EXPECT_EQ(message(), "Failed to save file:\nmissing/a.quib");
}

TEST_F(EditorFrameTest, LevelNamesTakeTheExtensionFromTheFileNameOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"levels/a.txt", "levels/a.quib"},
                 {"/home/john.doe/mylevel", "/home/john.doe/mylevel.quib"},
                 {"C:\\my.levels\\b", "C:\\my.levels\\b.quib"},
                 {"plain", "plain.quib"},
                 {"x.quib", "x.quib"}};
    for (const Case& c : cases) EXPECT_EQ(levelFileName(c.in), c.out) << c.in;
}

TEST_F(EditorFrameTest, SaveAsWritesIntoTheChosenFolderAndRemembersTheName) {
    makeLevelFolder();
    mkdir("lev/Custom Levels/my.set", 0755);
    ed->zoom = 4;
    click(SAVE_AS);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);
    EXPECT_EQ(ed->fileDialog->currentDir, getWorkingDirectory() + "/lev/Custom Levels");
    ed->fileDialog->setBaseDir(getWorkingDirectory() + "/lev/Custom Levels/my.set");
    ed->fileDialog->nameField->setText("mylevel");
    click(FILE_OK);
    std::string want = getWorkingDirectory() + "/lev/Custom Levels/my.set/mylevel.quib";
    EXPECT_TRUE(fileExists(want));
    EXPECT_EQ(ed->fileName, want);
    EXPECT_EQ(ed->zoom, 1);
    EXPECT_EQ(message(), "Level saved as:\n" + want);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);

    // The saved file opens again as the same level.
    Editor other;
    ASSERT_EQ(other.loadLevel(want), 0);
    EXPECT_EQ(other.level.objects.size(), 2u);
    EXPECT_EQ(other.camera, V(-0.5f, 0));
    EXPECT_EQ(other.fileName, want);
}

TEST_F(EditorFrameTest, CrossingEdgesBlockEverySaveAndCentreTheView) {
    makeLevelFolder();
    ed->level.polygons.push_back(bowTie(10));
    ed->fileName = "blocked.quib";
    struct Case {
        V button;
        const char* words;
    } cases[] = {
        {SAVE, "One more more lines"}, {PLAYTEST, "One more more lines"}, {SAVE_AS, "One or more lines"}};
    for (const Case& c : cases) {
        ed->camera = V(0, 0);
        ed->zoom = 1;
        EXPECT_EQ(click(c.button), 0);
        EXPECT_NEAR(ed->camera.x, 10.5f, 1e-5);
        EXPECT_EQ(ed->zoom, 5);
        EXPECT_NE(message().find(c.words), std::string::npos) << message();
        EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);
        click(MSG_OK_ALONE);
    }
    EXPECT_FALSE(fileExists("blocked.quib"));
    EXPECT_FALSE(fileExists(PLAYTEST_LEVEL));
}

TEST_F(EditorFrameTest, PlaytestWritesThePlaytestLevelAndAsksToPlayIt) {
    makeLevelFolder();
    ed->level.objects.push_back(QuibObject(1, 2, 2, 0));
    pointAt(PLAYTEST.x, PLAYTEST.y);
    EXPECT_EQ(run({}, 1), Editor::PLAYTEST);
    QuibLevel played;
    ASSERT_EQ(played.loadFromFilesystem(PLAYTEST_LEVEL), 0);
    ASSERT_EQ(played.objects.size(), 3u);
    EXPECT_EQ(played.objects[2].type, 2);
}

// A playtest whose save failed would play whatever level was saved there before.
TEST_F(EditorFrameTest, PlaytestThatCannotSaveSaysSoAndPlaysNothing) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "full disk" : "no level folder");
        if (folder) {
            makeLevelFolder();
            QuibLevel old;
            old.objects = {QuibObject(0, 0, 4, 0), QuibObject(1, 0, 2, 0), QuibObject(2, 0, 2, 0)};
            ASSERT_EQ(old.save(PLAYTEST_LEVEL), 0);
        }
        ed->level.objects.resize(1);  // the coins and the exit deleted
        std::unique_ptr<vwtest::FileSizeLimit> full;
        if (folder) {
            full.reset(new vwtest::FileSizeLimit(16));
            ASSERT_TRUE(full->active());
        }
        pointAt(PLAYTEST.x, PLAYTEST.y);
        EXPECT_EQ(run({}, 1), 0);
        EXPECT_EQ(run(), 0);
        full.reset();
        EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);
        EXPECT_EQ(message(), std::string("Failed to save file:\n") + PLAYTEST_LEVEL);
        click(MSG_OK_ALONE);
        QuibLevel onDisk;
        if (folder) {
            ASSERT_EQ(onDisk.loadFromFilesystem(PLAYTEST_LEVEL), 0);
            EXPECT_EQ(onDisk.objects.size(), 3u);  // the old file, untouched
        } else {
            EXPECT_FALSE(fileExists(PLAYTEST_LEVEL));
        }
    }
}

TEST_F(EditorFrameTest, ClosingTheObjectListSelectsCreateObject) {
    click(DELETE_MODE);
    EXPECT_TRUE(ed->deleteButton.selected);
    click(SET_OBJECT);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_OBJECT);
    EXPECT_TRUE(ed->objectDialog->visible);
    EXPECT_EQ(ed->objectDialog->items.size(), 15u);
    EXPECT_EQ(ed->objectDialog->items[0], "Coin");
    EXPECT_EQ(ed->objectDialog->items[14], "Thruster");
    ed->objectDialog->selectedIndex = 13;
    click(OBJECT_CLOSE);
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_TRUE(ed->createObjectButton.selected);
    EXPECT_FALSE(ed->deleteButton.selected);
    EXPECT_EQ(ed->currentObjectType(), 4);
}

TEST_F(EditorFrameTest, WhileADialogIsOpenModesKeysAndHoverAreOff) {
    click(HELP);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);
    EXPECT_EQ(message().substr(0, 13), "Editor help:\n");
    click(DELETE_MODE);
    EXPECT_FALSE(ed->deleteButton.selected);
    EXPECT_FALSE(ed->deleteButton.enabled);
    run({RIGHT}, 0, 1.0f);
    EXPECT_EQ(ed->camera.x, 0);
    click(MSG_OK_ALONE);
    run();
    EXPECT_TRUE(ed->deleteButton.enabled);
}

TEST_F(EditorFrameTest, CameraStepsScaleWithZoomAndTab) {
    struct Case {
        float zoom;
        bool tab;
        float moved;
    } cases[] = {{1, false, 2}, {1, true, 2.0f / 12}, {0.5f, false, 4}};
    for (const Case& c : cases) {
        ed->camera = V(0, 0);
        ed->zoom = c.zoom;
        if (c.tab)
            run({RIGHT, TAB}, 0, 1.0f);
        else
            run({RIGHT}, 0, 1.0f);
        EXPECT_NEAR(ed->camera.x, c.moved, 1e-5);
    }
}

// The view cannot scroll past the coordinate bound, where nothing may be placed.
TEST_F(EditorFrameTest, CameraStopsAtTheCoordinateBound) {
    const float M = QuibLimits::MAX_COORDINATE;
    ed->zoom = 0.005f;  // 400 units a second
    ed->camera = V(M - 1, -M + 1);
    run({KEY_RIGHT, KEY_DOWN}, 0, 1.0f);
    EXPECT_EQ(ed->camera, V(M, -M));
    ed->camera = V(-M + 1, M - 1);
    run({KEY_LEFT, KEY_UP}, 0, 1.0f);
    EXPECT_EQ(ed->camera, V(-M, M));
}

TEST_F(EditorFrameTest, ZoomStaysBetween0005And20) {
    ed->zoom = 19;
    input->currentState[Qor::Input::WHEEL_UP] = 1;
    run();
    EXPECT_EQ(ed->zoom, 20);
    input->currentState[Qor::Input::WHEEL_UP] = 0;
    input->currentState[Qor::Input::WHEEL_DOWN] = 1;
    ed->zoom = 0.0052f;
    run();
    EXPECT_EQ(ed->zoom, 0.005f);
    input->currentState[Qor::Input::WHEEL_DOWN] = 0;
    for (int i = 0; i < 10; ++i) run({KEY_OPEN_SQUARE_BRACKET}, 0, 0.9f);
    EXPECT_EQ(ed->zoom, 0.005f);
    click(RESET_ZOOM);
    EXPECT_EQ(ed->zoom, 1);
}

TEST_F(EditorFrameTest, AnEditKeepsThePointerInTheWorkingArea) {
    ed->editState = 1;
    ed->moveButton.selected = false;  // no dispatch that could end the edit
    script().mouseX = 171;            // virtual x 170
    script().mouseY = 300;
    run();
    ASSERT_FALSE(script().warps.empty());
    EXPECT_EQ(script().warps.back().first, 172);
    script().warps.clear();
    script().mouseX = 172;  // virtual 171: left alone
    run();
    EXPECT_TRUE(script().warps.empty());
    script().mouseX = 500;
    script().mouseY = 768 - 736;  // virtual 734
    run();
    ASSERT_FALSE(script().warps.empty());
    EXPECT_EQ(script().warps.back().second, 768 - 733);  // virtual 733 is pixel row 733 from the bottom
}

TEST_F(EditorFrameTest, UndoKeysStepThroughSnapshotsOnePressAtATime) {
    click(CREATE_OBJECT);
    click(MAP);
    click(MAP);
    ASSERT_EQ(ed->level.objects.size(), 4u);
    EXPECT_EQ(ed->undo.levels.size(), 3u);
    run({LCTRL, 'z'});
    EXPECT_EQ(ed->level.objects.size(), 3u);
    run({LCTRL, 'z'});  // held: no second step
    EXPECT_EQ(ed->level.objects.size(), 3u);
    run({LCTRL});
    run({LCTRL, 'z', 'y'});  // both at once: undo only
    EXPECT_EQ(ed->level.objects.size(), 2u);
    EXPECT_EQ(ed->undo.position, 2);
    run({LCTRL});
    run({LCTRL, 'y'});
    EXPECT_EQ(ed->level.objects.size(), 3u);
    run({'z'});  // no Ctrl
    EXPECT_EQ(ed->level.objects.size(), 3u);
    run({KEY_RCTRL});
    run({KEY_RCTRL, 'z'});  // only the left Ctrl binding counts
    EXPECT_EQ(ed->level.objects.size(), 3u);
}

// Ctrl+Z and Ctrl+Y at slow frames, Ctrl coming up right after the letter: no
// frame sees the two held together, and each tap still takes its step.
TEST_F(EditorFrameTest, QuickUndoAndRedoTapsStepEveryTime) {
    click(CREATE_OBJECT);
    click(MAP);
    click(MAP);
    click(MAP);
    ASSERT_EQ(ed->undo.levels.size(), 4u);
    std::vector<vwtest::Tap> taps;
    int t = 10;
    for (int letter : {'z', 'z', 'z', 'y', 'y', 'z', 'y'}) {
        // Ctrl held over a frame, the letter and Ctrl's release both within the next.
        taps.push_back({LCTRL, t, t + 240});
        taps.push_back({letter, t + 210, t + 235});
        t += 600;
    }
    for (int frameMs : {150, 16, 2}) {
        SCOPED_TRACE(std::to_string(frameMs) + " ms a frame");
        ed->undo.position = 0;
        std::vector<int> positions;
        playTaps(taps, frameMs, [&] {
            const int before = ed->undo.position;
            ed->update(frameMs / 1000.0f);
            if (ed->undo.position != before) positions.push_back(ed->undo.position);
        });
        EXPECT_EQ((std::vector<int>{1, 2, 3, 2, 1, 2, 1}), positions);
    }
}

TEST_F(EditorFrameTest, UndoKeysAreOffDuringAnEditOrADialog) {
    click(CREATE_OBJECT);
    click(MAP);
    ed->editState = 1;
    ed->createObjectButton.selected = false;
    run({LCTRL, 'z'});
    EXPECT_EQ(ed->level.objects.size(), 3u);
    ed->editState = 0;
    click(HELP);
    run({LCTRL});
    run({LCTRL, 'z'});
    EXPECT_EQ(ed->level.objects.size(), 3u);
}

TEST_F(EditorFrameTest, TooltipFollowsTheModeAndThePlacingState) {
    run();
    EXPECT_EQ(ed->tooltip, 1);
    click(CREATE_VERTEX);
    EXPECT_EQ(ed->tooltip, 2);
    ed->editState = 2;
    run();
    EXPECT_EQ(ed->tooltip, 3);
}

TEST_F(EditorFrameTest, LeavingMultiPointEmptiesTheSelection) {
    click(MULTIPOINT);
    ed->selectedPoints.push_back(reinterpret_cast<V*>(&ed->level.objects[0].x));
    run();
    EXPECT_EQ(ed->selectedPoints.size(), 1u);
    click(DELETE_MODE);
    EXPECT_TRUE(ed->selectedPoints.empty());
}

// A mistyped name or a damaged file must not wipe the level being edited.
TEST_F(EditorFrameTest, AFailedOpenKeepsTheLevelAndSaysSo) {
    makeLevelFolder();
    ed->level.polygons.push_back(bowTie(3));
    ed->fileName = "mine.quib";
    ed->undo.changeLevel(ed->level);
    FILE* f = fopen("lev/Custom Levels/broken.quib", "wb");
    ASSERT_NE(f, nullptr);
    fputs("QUIB not really a level", f);
    fclose(f);
    for (const char* name : {"no-such-level", "broken.quib"}) {
        openFileDialog();
        EXPECT_EQ(ed->fileDialog->currentDir, getEditorBaseDir());
        ed->fileDialog->nameField->setText(name);
        click(FILE_OK);
        EXPECT_EQ(ed->level.polygons.size(), 1u) << name;
        EXPECT_EQ(ed->fileName, "mine.quib");
        EXPECT_EQ(ed->undo.levels.size(), 2u);
        EXPECT_EQ(message(), "Failed to load file:\n" + getEditorBaseDir() + "/" + name);
        click(MSG_OK_ALONE);
    }
}

TEST_F(EditorFrameTest, OpenLoadsTheChosenLevelAndStartsAFreshHistory) {
    makeLevelFolder();
    QuibLevel saved;
    saved.objects.push_back(QuibObject(2, 3, 4, 0));
    saved.polygons.push_back(bowTie(0));
    ASSERT_EQ(saved.save("lev/Custom Levels/found.quib"), 0);
    ed->undo.changeLevel(ed->level);
    ed->zoom = 3;
    openFileDialog();
    ed->fileDialog->nameField->setText("found.quib");
    click(FILE_OK);
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_EQ(ed->level.polygons.size(), 1u);
    EXPECT_EQ(ed->camera, V(2, 3));
    EXPECT_EQ(ed->zoom, 1);
    EXPECT_EQ(ed->undo.levels.size(), 1u);
    EXPECT_EQ(ed->fileName, getEditorBaseDir() + "/found.quib");
}

// The work on screen goes only after the designer has said so.
TEST_F(EditorFrameTest, OpenAsksBeforeItDropsTheLevelBeingEdited) {
    makeLevelFolder();
    QuibLevel other;
    other.objects.push_back(QuibObject(7, 7, 4, 0));
    ASSERT_EQ(other.save("lev/Custom Levels/other.quib"), 0);
    ed->level.polygons.push_back(bowTie(3));
    ed->fileName = "mine.quib";

    click(OPEN);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_OPEN_CONFIRM);
    EXPECT_FALSE(ed->fileDialog->visible);
    EXPECT_EQ(message(), "Are you sure you want to open a level? You will lose any unsaved changes.");
    click(MSG_CANCEL);
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_FALSE(ed->fileDialog->visible);
    EXPECT_EQ(ed->level.polygons.size(), 1u);
    EXPECT_EQ(ed->fileName, "mine.quib");

    openFileDialog();
    EXPECT_TRUE(ed->fileDialog->visible);
    EXPECT_EQ(ed->fileDialog->currentDir, getEditorBaseDir());
    ed->fileDialog->nameField->setText("other.quib");
    click(FILE_OK);
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_TRUE(ed->level.polygons.empty());
    EXPECT_EQ(ed->camera, V(7, 7));
}

// Open asks only when the level on screen holds work that was never saved:
// not for a level just started, loaded or saved, nor one undone back to that.
TEST_F(EditorFrameTest, OpenAsksOnlyWhenThereIsSomethingToLose) {
    makeLevelFolder();
    QuibLevel other;
    other.objects.push_back(QuibObject(7, 7, 4, 0));
    ASSERT_EQ(other.save("lev/Custom Levels/other.quib"), 0);
    auto asks = [&] {
        click(OPEN);
        const bool asked = ed->dialog == Editor::DIALOG_OPEN_CONFIRM;
        EXPECT_EQ(asked, !ed->fileDialog->visible);
        click(asked ? MSG_CANCEL : FILE_CANCEL);
        EXPECT_EQ(ed->dialog, 0);
        return asked;
    };
    EXPECT_FALSE(asks()) << "a level nobody touched";
    click(CREATE_OBJECT);
    click(MAP);
    EXPECT_TRUE(asks()) << "an object placed";
    run({LCTRL, 'z'});
    run();
    EXPECT_FALSE(asks()) << "undone back to the fresh level";
    click(MAP);
    click(NEW_LEVEL);
    click(MSG_OK_OF_TWO);
    EXPECT_FALSE(asks()) << "a new level";
    openFileDialog();
    ed->fileDialog->nameField->setText("other.quib");
    click(FILE_OK);
    ASSERT_EQ(ed->level.objects.size(), 1u);
    EXPECT_FALSE(asks()) << "a level just loaded";
    click(MAP);
    EXPECT_TRUE(asks()) << "the loaded level changed";
    click(SAVE);
    click(MSG_OK_ALONE);
    EXPECT_FALSE(asks()) << "saved";
}

// The press that closes a list belongs to the list: the map under it keeps
// still, whatever mode the list leaves the editor in.
TEST_F(EditorFrameTest, ADoubleClickThatClosesAListEditsNothingUnderIt) {
    makeLevelFolder();
    QuibLevel saved;
    saved.objects = {QuibObject(2, 3, 4, 0), QuibObject(4, 3, 1, 0)};
    ASSERT_EQ(saved.save("lev/Custom Levels/found.quib"), 0);

    // Choosing the object type by a double click on its row.
    click(SET_OBJECT);
    doubleClick(V(600, 600));  // row 1: Cupcake
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_TRUE(ed->createObjectButton.selected);
    EXPECT_EQ(ed->currentObjectType(), 8);
    EXPECT_EQ(ed->level.objects.size(), 2u);
    EXPECT_EQ(ed->undo.levels.size(), 1u);

    // Opening a level by a double click on its file, in Create Object mode.
    openFileDialog();
    doubleClick(V(400, 545));  // row 1, after "Back"
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_EQ(ed->fileName, getEditorBaseDir() + "/found.quib");
    ASSERT_EQ(ed->level.objects.size(), 2u);
    EXPECT_EQ(ed->undo.levels.size(), 1u);
    click(SAVE);
    EXPECT_EQ(message(), "Level saved as:\n" + getEditorBaseDir() + "/found.quib");
    QuibLevel onDisk;
    ASSERT_EQ(onDisk.loadFromFilesystem("lev/Custom Levels/found.quib"), 0);
    EXPECT_EQ(onDisk.objects.size(), 2u);

    // The map still takes a click of its own once the dialog is gone.
    click(MSG_OK_ALONE);
    click(MAP);
    EXPECT_EQ(ed->level.objects.size(), 3u);
}

// A name with nothing before its extension, or one that begins with a dot,
// would be saved as a hidden file that the Open dialog never lists, and later
// Saves would follow it there.
TEST_F(EditorFrameTest, SaveAsRefusesANameWithoutAName) {
    makeLevelFolder();
    mkdir("lev/Custom Levels/sub", 0755);
    for (const char* name : {"", ".quib", ".txt", "sub/", ".hidden.txt"}) {
        SCOPED_TRACE(name);
        click(SAVE_AS);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);
        ed->fileDialog->nameField->setText(name);
        click(FILE_OK);
        EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);
        EXPECT_EQ(message().substr(0, 39), "Save Error: Type a name for the level. ");
        EXPECT_EQ(ed->fileName, "");
        click(MSG_OK_ALONE);
    }
    EXPECT_FALSE(fileExists("lev/Custom Levels/.quib"));
    EXPECT_FALSE(fileExists("lev/Custom Levels/sub/.quib"));
    EXPECT_FALSE(fileExists("lev/Custom Levels/.hidden.quib"));
    click(SAVE);
    EXPECT_EQ(message(), "You must click \"Save As\" to choose a filename.");
}

// Save As writes one file into Custom Levels or a folder the dialog opened in
// it: a typed name that climbs out, or names a folder, is refused like a hidden
// one, and so is a folder the dialog went back out of Custom Levels to.
TEST_F(EditorFrameTest, SaveAsKeepsTheLevelInsideCustomLevels) {
    makeLevelFolder();
    mkdir("lev/Custom Levels/sub", 0755);
    mkdir("lev/Noob", 0755);
    const std::string base = getWorkingDirectory() + "/lev/Custom Levels";
    const struct {
        const char* folder;  // under the working directory
        const char* name;
    } cases[] = {
        {"lev/Custom Levels", "../escape"},      {"lev/Custom Levels", "../../outside"},
        {"lev/Custom Levels", "sub/../../x"},    {"lev/Custom Levels", ".."},
        {"lev/Custom Levels", "sub/inner"},      {"lev/Custom Levels", "..\\escape"},
        {"lev/Custom Levels/sub", "../../up"},   {"lev", "beside"},
        {"lev/Custom Levels/../Noob", "beside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.name);
        click(SAVE_AS);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);
        ed->fileDialog->setBaseDir(getWorkingDirectory() + "/" + c.folder);
        ed->fileDialog->nameField->setText(c.name);
        click(FILE_OK);
        EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);
        EXPECT_EQ(message().substr(0, 11), "Save Error:") << message();
        EXPECT_EQ(ed->fileName, "");
        click(MSG_OK_ALONE);
    }
    for (const char* f :
         {"lev/escape.quib", "outside.quib", "lev/x.quib", "lev/Custom Levels/sub/inner.quib",
          "lev/Custom Levels/..\\escape.quib", "lev/up.quib", "lev/beside.quib", "lev/Noob/beside.quib"})
        EXPECT_FALSE(fileExists(f)) << f;

    // A plain name in a folder inside Custom Levels is saved.
    click(SAVE_AS);
    ed->fileDialog->setBaseDir(base + "/sub");
    ed->fileDialog->nameField->setText("inner");
    click(FILE_OK);
    EXPECT_EQ(message(), "Level saved as:\n" + base + "/sub/inner.quib");
}

// A subfolder of Custom Levels that is a symbolic link leads out of the user
// folder: the folder is judged by where it really is, not by its name.
TEST_F(EditorFrameTest, SaveAsRefusesAFolderThatLinksOutOfCustomLevels) {
    makeLevelFolder();
    mkdir("elsewhere", 0755);
    mkdir("lev/Custom Levels/real", 0755);
    const std::string base = getWorkingDirectory() + "/lev/Custom Levels";
    ASSERT_EQ(symlink((getWorkingDirectory() + "/elsewhere").c_str(), "lev/Custom Levels/away"), 0);
    ASSERT_EQ(symlink("real", "lev/Custom Levels/near"), 0);
    const struct {
        const char* folder;
        bool saved;
    } cases[] = {{"away", false}, {"near", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        click(SAVE_AS);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);
        ed->fileDialog->setBaseDir(base + "/" + c.folder);
        ed->fileDialog->nameField->setText(c.folder);
        click(FILE_OK);
        EXPECT_EQ(ed->dialog, Editor::DIALOG_INFO);
        if (c.saved)
            EXPECT_EQ(message(), "Level saved as:\n" + base + "/" + c.folder + "/" + c.folder + ".quib");
        else
            EXPECT_EQ(message().substr(0, 11), "Save Error:") << message();
        click(MSG_OK_ALONE);
    }
    EXPECT_FALSE(fileExists("elsewhere/away.quib"));
    EXPECT_TRUE(fileExists("lev/Custom Levels/real/near.quib"));
}

// Save As onto a level that is there, whatever the letter case of its name,
// asks first; only Ok replaces it. Cancel leaves the file as it was and goes
// back to the file dialog with the name, for another one.
TEST_F(EditorFrameTest, SaveAsAsksBeforeReplacingALevel) {
    makeLevelFolder();
    const std::string base = getWorkingDirectory() + "/lev/Custom Levels";
    for (const char* typed : {"keep", "KEEP", "Keep.quib"}) {
        SCOPED_TRACE(typed);
        QuibLevel old;
        old.objects.push_back(QuibObject(0, 0, 4, 0));
        old.objects.push_back(QuibObject(9, 9, 1, 0));
        old.objects.push_back(QuibObject(5, 5, 2, 0));
        ASSERT_EQ(old.save("lev/Custom Levels/keep.quib"), 0);
        const std::string before = readFile("lev/Custom Levels/keep.quib");
        ed->fileName = "";
        click(SAVE_AS);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);
        ed->fileDialog->nameField->setText(typed);
        click(FILE_OK);
        EXPECT_EQ(ed->dialog, Editor::DIALOG_OVERWRITE);
        EXPECT_EQ(message(), "Overwrite?");
        EXPECT_TRUE(ed->messageDialog->cancelButton->visible);
        EXPECT_EQ(readFile("lev/Custom Levels/keep.quib"), before);

        click(MSG_CANCEL);
        EXPECT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);
        EXPECT_TRUE(ed->fileDialog->visible);
        EXPECT_EQ(ed->fileDialog->nameField->text, typed);
        EXPECT_EQ(readFile("lev/Custom Levels/keep.quib"), before);
        EXPECT_EQ(ed->fileName, "");
        run();  // a frame with the file dialog open and nothing clicked
        EXPECT_EQ(ed->dialog, Editor::DIALOG_SAVE_AS);

        click(FILE_OK);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_OVERWRITE);
        click(MSG_OK_OF_TWO);
        const std::string saved = base + "/" + levelFileName(typed);
        EXPECT_EQ(message(), "Level saved as:\n" + saved);
        EXPECT_EQ(ed->fileName, saved);
        // One level of that name is left, the one on screen.
        const std::vector<std::string> left = filesNamedIgnoringCase(saved);
        ASSERT_EQ(left.size(), 1u);
        QuibLevel onDisk;
        ASSERT_EQ(onDisk.loadFromFilesystem(left[0]), 0);
        EXPECT_EQ(onDisk.objects.size(), 2u);
        click(MSG_OK_ALONE);
        for (const std::string& f : left) std::remove(f.c_str());
    }
    // A name no level has is saved at once.
    click(SAVE_AS);
    ed->fileDialog->nameField->setText("fresh");
    click(FILE_OK);
    EXPECT_EQ(message(), "Level saved as:\n" + base + "/fresh.quib");
}

// On exFAT a name in other letters opens the level that is there, and a save
// under it replaces that level: Save As asks first there too, and Ok leaves
// one level of that name, the one on screen.
TEST_F(EditorFrameTest, SaveAsOnExfatAsksBeforeReplacingALevelInOtherLetters) {
    makeLevelFolder();
    vwtest::ExfatFolder exfat;
    std::string why;
    if (!exfat.mount(dir + "/exfat.img", dir + "/lev/Custom Levels", &why))
        GTEST_SKIP() << "no exFAT folder: " << why;
    const std::string base = getWorkingDirectory() + "/lev/Custom Levels";
    QuibLevel old;
    old.objects = {QuibObject(0, 0, 4, 0), QuibObject(9, 9, 1, 0), QuibObject(5, 5, 2, 0)};
    ASSERT_EQ(old.save("lev/Custom Levels/keep.quib"), 0);
    const std::string before = readFile("lev/Custom Levels/keep.quib");
    click(SAVE_AS);
    ed->fileDialog->nameField->setText("KEEP");
    click(FILE_OK);
    EXPECT_EQ(ed->dialog, Editor::DIALOG_OVERWRITE);
    EXPECT_EQ(readFile("lev/Custom Levels/keep.quib"), before);
    click(MSG_OK_OF_TWO);
    EXPECT_EQ(message(), "Level saved as:\n" + base + "/KEEP.quib");
    ASSERT_EQ(exfat.names().size(), 1u);
    QuibLevel onDisk;
    ASSERT_EQ(onDisk.loadFromFilesystem(base + "/" + exfat.names()[0]), 0);
    EXPECT_EQ(onDisk.objects.size(), 2u);
}

// A stall of a second or more must not turn the shrinking keys' factors to
// zero or below, which would lose or mirror the view and the picture.
TEST_F(EditorFrameTest, AStalledFrameNeverFlipsOrLosesTheZoomOrThePicture) {
    for (float dt : {1.0f, 2.5f}) {
        SCOPED_TRACE(dt);
        ed->zoom = 1;
        ed->referenceScale = 1;
        ed->referencePosition = V(0, 0);
        run({'q', KEY_OPEN_SQUARE_BRACKET, 'd'}, 0, dt);
        EXPECT_EQ(ed->referenceScale, 0.5f);
        EXPECT_EQ(ed->zoom, 0.5f);
        EXPECT_EQ(ed->referencePosition.x, dt / 0.5f);
    }
}

// The game draws a texture number outside its list with the last texture;
// the page shows that one and leaves the number alone unless the designer
// picks another.
TEST_F(EditorFrameTest, APolygonTextureOutsideTheListShowsAndKeepsWhatTheGameDraws) {
    makeLevelFolder();
    const V PAGE_CLOSE(855, 225);
    for (int stored : {20, -1, 9}) {
        SCOPED_TRACE(stored);
        QuibPolygon square;
        square.vertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // the headless pointer is at (0, 0)
        square.texture = stored;
        ed->level.polygons = {square};
        click(V(80, 185));  // Set Properties
        click(MAP);
        ASSERT_EQ(ed->dialog, Editor::DIALOG_POLYGON);
        int shown = stored >= 0 && stored < 13 ? stored : 12;
        EXPECT_EQ(ed->polygonDialog->textureList->selectedIndex, shown);
        click(PAGE_CLOSE);
        EXPECT_EQ(ed->dialog, 0);
        EXPECT_EQ(ed->level.polygons[0].texture, stored);
        ed->fileName = "lev/Custom Levels/textured.quib";
        click(SAVE);
        click(MSG_OK_ALONE);
        QuibLevel onDisk;
        ASSERT_EQ(onDisk.loadFromFilesystem(ed->fileName), 0);
        ASSERT_EQ(onDisk.polygons.size(), 1u);
        EXPECT_EQ(onDisk.polygons[0].texture, stored);
    }
    // Another choice is written as chosen.
    click(MAP);
    ed->polygonDialog->textureList->selectedIndex = 3;
    click(PAGE_CLOSE);
    EXPECT_EQ(ed->level.polygons[0].texture, 3);
}

// A click of 40 ms on Open while the editor draws 150 ms frames: it went down
// and up between two frames, and Open asks its question once.
TEST_F(EditorFrameTest, AQuickClickBetweenTwoFramesPressesTheButtonOnce) {
    ed->level.polygons.push_back(bowTie(3));  // something to lose: Open asks
    pointAt(OPEN.x, OPEN.y);
    int asked = 0;
    playTaps({{Qor::Input::MOUSE_LEFT, 20, 60}}, 150, [&] {
        const int wasDialog = ed->dialog;
        ed->update(0.15f);
        asked += wasDialog != Editor::DIALOG_OPEN_CONFIRM && ed->dialog == Editor::DIALOG_OPEN_CONFIRM;
    });
    EXPECT_EQ(Editor::DIALOG_OPEN_CONFIRM, ed->dialog);
    EXPECT_EQ(1, asked);
}
