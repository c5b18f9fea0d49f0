// The editor drawn by Mesa under Xvfb in a 1024 x 768 window: the toolbar's
// fills and outlines, the dialogs, and the level as red and blue outlines over
// the grid, read back pixel by pixel. Input comes from the scripted poller;
// the fixture font has no glyph page, so captions are solid white boxes.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "device.h"
#include "editor.h"
#include "editor_fixture.h"
#include "gl_device_test.h"
#include "image.h"
#include "ktbasicdialog.h"
#include "ktfileselect.h"
#include "ktobjectselect.h"
#include "kttextbox.h"
#include "kttextedit.h"
#include "renderer.h"
#include "rendereropengl.h"
#include "utils.h"

using namespace edtest;
using V = Qor::Vector2<float>;

namespace {

struct RGB {
    int r, g, b;
};

::testing::AssertionResult near(RGB got, int r, int g, int b) {
    if (std::abs(got.r - r) <= 4 && std::abs(got.g - g) <= 4 && std::abs(got.b - b) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

}  // namespace

class EditorGL : public vwtest::GLDeviceTest {
protected:
    EditorGL() {
        width_ = 1024;
        height_ = 768;
    }

    void SetUp() override {
        GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_config.defaultInt("Video", "fullscreen", 0);
        script() = Script();
        sdlwrap_reset();
        sdlwrap_set_backend(scriptedBackend());
        delete device->input;
        device->input = new ScriptInput;
        createGlobalResources();
        globalResources()->smallBasicFont = fixtureFont();
        globalResources()->basicFont = fixtureFont();
        globalResources()->calcMatrices();
        ed.reset(new Editor);
        run();
    }
    void TearDown() override {
        ed.reset();
        red = nullptr;
        if (g_resources) freeGlobalResources();
        sdlwrap_set_backend(nullptr);
        sdlwrap_reset();
        GLDeviceTest::TearDown();
    }
    int run(uint8_t buttons = 0) {
        script().buttons = buttons;
        script().now += 16;
        device->input->endFrame();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return ed->update(0.016f);
    }
    // The pixel of a virtual-screen point.
    static RGB at(float x, float y) {
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels((int)(x * 1024 / 1023), (int)(y * 768 / 767), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return RGB{p[0], p[1], p[2]};
    }
    static RGB pixel(int x, int y) {
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return RGB{p[0], p[1], p[2]};
    }
    void pointAt(float vx, float vy) {
        script().mouseX = (int)std::ceil(vx * 1024.0 / 1023.0);
        script().mouseY = 768 - (int)std::ceil(vy * 768.0 / 767.0);
    }
    // Press and release the left button at a virtual point.
    void click(V at) {
        pointAt(at.x, at.y);
        run(1);
        run(0);
    }
    // Ctrl held and key k pressed for one frame, then both released.
    void ctrl(int k) {
        script().keys[LCTRL] = 1;
        run();
        script().keys[k] = 1;
        run();
        script().keys[k] = 0;
        script().keys[LCTRL] = 0;
        run();
    }
    // A solid red picture put into the renderer's cache under the name the
    // dialog builds, then chosen in the Reference Image dialog.
    void loadRedPicture() {
        std::string path = getWorkingDirectory() + "/ref.png";
        SDL_Surface* surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
        ASSERT_NE(surface, nullptr);
        for (int i = 0; i < 4; ++i) ((uint32_t*)surface->pixels)[i] = 0xFF0000FF;
        Qor::Image image;
        image.surface = surface;
        Qor::Renderer* r = device->renderer;
        r->useMipMaps = false;
        red = r->createTexture(&image, path);
        r->useMipMaps = true;
        SDL_FreeSurface(surface);
        image.surface = nullptr;

        click(V(80, 435));  // Reference Image
        ASSERT_EQ(ed->dialog, Editor::DIALOG_REFERENCE);
        ed->fileDialog->nameField->setText("ref.png");
        click(V(675, 125));  // Ok
        ASSERT_EQ(ed->dialog, 0);
        ASSERT_TRUE(ed->referenceImage);
    }
    // Pixels of row y between x0 and x1 whose colour passes the test.
    template <class F>
    int countRow(int y, int x0, int x1, F test) {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += test(pixel(x, y));
        return n;
    }

    std::unique_ptr<Editor> ed;
    Qor::SmartPtr<Qor::Texture> red;
};

TEST_F(EditorGL, ToolbarShowsSelectedHoveredAndPlainButtons) {
    pointAt(80, 655);  // over Save
    run();
    EXPECT_TRUE(near(at(6, 655), 51, 51, 102));   // Save: hovered
    EXPECT_TRUE(near(at(6, 365), 102, 51, 51));   // Move: the selected mode
    EXPECT_TRUE(near(at(6, 305), 51, 51, 51));    // Create Vertex: plain
    EXPECT_TRUE(near(at(80, 640), 0, 255, 0));    // the outline between Save and Save As
    EXPECT_TRUE(near(at(80, 400), 51, 51, 51));   // the left panel
    EXPECT_TRUE(near(at(600, 750), 51, 51, 51));  // the top bar
    // The "Exit" caption: white glyph boxes near the button's middle.
    auto white = [](RGB p) { return p.r > 240 && p.g > 240 && p.b > 240; };
    int captionPixels = 0;
    for (int y = 702; y < 730; ++y) captionPixels += countRow(y, 40, 120, white);
    EXPECT_GT(captionPixels, 50);
    EXPECT_EQ(countRow(715, 3, 30, white), 0);
}

TEST_F(EditorGL, OpenDialogDisablesTheHoverHighlight) {
    pointAt(80, 535);  // Help
    run(1);
    run(0);
    ASSERT_EQ(ed->dialog, Editor::DIALOG_INFO);
    pointAt(80, 655);
    run();
    EXPECT_TRUE(near(at(6, 655), 51, 51, 51));       // Save: no highlight while a dialog is open
    EXPECT_TRUE(near(at(305, 580), 102, 102, 102));  // the message dialog's grey panel
    EXPECT_TRUE(near(at(780, 400), 51, 51, 51));     // its text box, below the help lines
}

TEST_F(EditorGL, ChooserListFillsTheSelectedRowInsideAWhiteFrame) {
    // The object chooser's list box is (510, 160) to (840, 630) on the screen,
    // rows of 20 from the top.
    ktObjectSelect l(nullptr, V(500, 100), V(400, 540));
    l.items = {"one", "two", "three"};
    l.selectedIndex = 1;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    l.update(V(0, 0));
    EXPECT_TRUE(near(at(700, 600), 26, 26, 26));  // the selected second row
    EXPECT_TRUE(near(at(700, 620), 51, 51, 51));  // the first row on the panel's grey
    EXPECT_TRUE(near(at(700, 400), 51, 51, 51));  // below the items
    auto white = [](RGB p) { return p.r > 240 && p.g > 240 && p.b > 240; };
    EXPECT_GT(countRow(400, 505, 515, white), 0);                     // the frame's left side
    EXPECT_GT(countRow(400, 835, 845, white), 0);                     // and its right side
    EXPECT_GT(countRow((int)(600 * 768 / 767), 515, 560, white), 0);  // the caption "two"
}

TEST_F(EditorGL, LevelOutlinesAreRedWhereTheBeamAttachesAndBlueElsewhere) {
    QuibPolygon rock;
    rock.vertices = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    rock.properties = 1;
    QuibPolygon glass;
    glass.vertices = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    glass.properties = 0;
    ed->level.polygons = {rock, glass};
    ed->level.objects.clear();
    run();
    auto red = [](RGB p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    auto blue = [](RGB p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    // At depth 4 with a 45 degree view, x = 1 lies about 232 pixels right of
    // the centre and x = 0.5 about 116.
    EXPECT_GT(countRow(300, 730, 760, red), 0);
    EXPECT_GT(countRow(300, 264, 294, red), 0);
    EXPECT_GT(countRow(300, 615, 645, blue), 0);
    EXPECT_EQ(countRow(300, 380, 600, red), 0);
    // Grid lines cross the empty middle.
    auto gridLine = [](RGB p) { return p.g > 80 && p.g < 120 && p.r > 40 && p.r < 60; };
    EXPECT_GT(countRow(384, 400, 600, gridLine), 0);

    // Zoomed in twice as far, the rock's right edge moves outward.
    ed->zoom = 2;
    run();
    EXPECT_EQ(countRow(300, 730, 760, red), 0);
}

TEST_F(EditorGL, ReferencePictureLiesBehindTheLevelAndFollowsItsKeys) {
    loadRedPicture();
    pointAt(900, 700);
    run();
    auto isRed = [](RGB p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    EXPECT_TRUE(isRed(pixel(512, 384)));
    // Half its side is one level unit, about 232 pixels at zoom 1.
    EXPECT_TRUE(isRed(pixel(512 + 220, 384)));
    EXPECT_FALSE(isRed(pixel(512 + 245, 384)));
    // D moves it right by dt / zoom per frame.
    script().keys[100] = 1;
    for (int i = 0; i < 20; ++i) {
        device->input->endFrame();
        ed->update(0.05f);
    }
    script().keys[100] = 0;
    run();
    EXPECT_NEAR(ed->referencePosition.x, 1.0f, 1e-4);
    EXPECT_FALSE(isRed(pixel(512 - 10, 384)));
    EXPECT_TRUE(isRed(pixel(512 + 10, 384)));
}

TEST_F(EditorGL, CancelInTheReferenceDialogDropsThePicture) {
    loadRedPicture();
    click(V(80, 435));  // Reference Image
    ASSERT_EQ(ed->dialog, Editor::DIALOG_REFERENCE);
    EXPECT_EQ(ed->fileDialog->currentDir, getWorkingDirectory());
    click(V(755, 125));  // Cancel
    EXPECT_EQ(ed->dialog, 0);
    EXPECT_FALSE(ed->referenceImage);
    pointAt(900, 700);
    run();
    EXPECT_FALSE(near(pixel(512, 384), 255, 0, 0));
}

// Undo must bring back what the designer saw while drawing: placed points,
// never the point that followed the pointer, which sat on top of the last
// placed one when the snapshot was taken.
TEST_F(EditorGL, UndoAfterDrawingRestoresOnlyThePlacedPoints) {
    click(V(80, 305));  // Create Vertex
    for (V p : {V(400, 300), V(600, 300), V(600, 500)}) {
        pointAt(p.x, p.y);
        run();  // the pointer moves there; the new point follows it
        click(p);
    }
    pointAt(500, 600);
    run();
    run(4);  // right click: done
    run(0);
    ASSERT_EQ(ed->editState, 0);
    ASSERT_EQ(ed->level.polygons.size(), 1u);
    const std::vector<V> drawn = ed->level.polygons[0].vertices;
    ASSERT_EQ(drawn.size(), 3u);

    ctrl('z');
    EXPECT_EQ(ed->level.polygons[0].vertices, std::vector<V>(drawn.begin(), drawn.begin() + 2));
    ed->fileName = getWorkingDirectory() + "/drawn.quib";
    click(V(80, 655));  // Save
    click(V(550, 325));
    QuibLevel onDisk;
    ASSERT_EQ(onDisk.loadFromFilesystem(ed->fileName), 0);
    ASSERT_EQ(onDisk.polygons.size(), 1u);
    const std::vector<V>& saved = onDisk.polygons[0].vertices;  // the loader may turn the ring round
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(std::is_permutation(saved.begin(), saved.end(), drawn.begin()));
    ctrl('z');
    EXPECT_EQ(ed->level.polygons[0].vertices, std::vector<V>(drawn.begin(), drawn.begin() + 1));
    ctrl('z');
    EXPECT_TRUE(ed->level.polygons.empty());
    for (int i = 0; i < 3; ++i) ctrl('y');
    EXPECT_EQ(ed->level.polygons[0].vertices, drawn);

    // A point added to a finished polygon: one undo takes it away again.
    pointAt(600, 300);
    click(V(600, 300));  // on the second vertex: a new point after it
    ASSERT_EQ(ed->editState, 2);
    pointAt(700, 400);
    run();
    click(V(700, 400));
    run(4);
    run(0);
    ASSERT_EQ(ed->level.polygons[0].vertices.size(), 4u);
    ctrl('z');
    EXPECT_EQ(ed->level.polygons[0].vertices, drawn);
}
