// The widgets on Mesa under Xvfb, on the virtual screen (1023 x 767 units in a
// 640 x 480 window): a run with a key picture, the tip box sliding in, and the
// menu with its ship cursor, read back pixel by pixel. Fonts are the fixture
// font without a glyph page, so each glyph is a solid box in the text colour.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basicmodel.h"
#include "gl_device_test.h"
#include "image.h"
#include "input.h"
#include "matrix4.h"
#include "shipmenu.h"
#include "textwithimages.h"
#include "tiptextbox.h"
#include "widget_fixture.h"

using vwtest::near;
using widgettest::ResourcesScope;

namespace {

const std::vector<unsigned char> RED = {255, 0, 0, 255};
const std::vector<unsigned char> BLUE = {0, 0, 255, 255};

// A flat square of half-side 0.1 facing the viewer, in one red material: drawn
// at the menu's scale of 200 it covers 40 x 40 units.
Qor::BasicModel squareShip() {
    Qor::BasicModel m;
    const float c[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
    for (auto& p : c) m.vertices.push_back(Qor::BasicModel::Vertex{0, 0, 0, 0, 1, p[0], p[1], 0});
    Qor::BasicModel::Material red;
    red.colour[0] = 255;
    red.colour[3] = 255;
    m.materials.push_back(red);
    Qor::BasicModel::FaceList faces;
    faces.faces.push_back(Qor::BasicModel::Face{{0, 1, 2}});
    faces.faces.push_back(Qor::BasicModel::Face{{0, 2, 3}});
    m.faceLists.push_back(faces);
    return m;
}

// The real device in a 640 x 480 window, with the resource list holding the
// fixture fonts.
class WidgetsGL : public vwtest::GLDeviceTest {
protected:
    WidgetsGL() {
        width_ = 640;
        height_ = 480;
    }

    void SetUp() override {
        vwtest::GLDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        resources.reset(new ResourcesScope(1));
        clearVirtualScreen();
    }
    void TearDown() override {
        resources.reset();  // fonts and models go before the renderer
        vwtest::GLDeviceTest::TearDown();
    }

    // The 2-D pass: virtual-screen units, y up, deep enough for the ship model.
    void clearVirtualScreen() {
        ASSERT_EQ(1023, device->fakeWidth);
        r->setMatrix(Qor::PROJECTION, Qor::Matrix4::makeOrtho(0, device->fakeWidth, 0, device->fakeHeight, -1000, 1000));
        r->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        r->clearScreen(true, true, false);
    }
    // The pixel under a point of the virtual screen.
    std::vector<int> at(float x, float y) const {
        return pixel((int)(x * width_ / device->fakeWidth), (int)(y * height_ / (device->fakeHeight + 1)));
    }
    bool reddish(float x, float y) const {
        std::vector<int> p = at(x, y);
        return p[0] > 120 && p[1] < 40 && p[2] < 40;
    }
    void press(int key) {
        device->input->previousState[key] = 0;
        device->input->currentState[key] = 1;
    }

    std::unique_ptr<ResourcesScope> resources;
};

}  // namespace

TEST_F(WidgetsGL, RunDrawsTextAndACentredKeyPictureAndWraps) {
    Qor::SmartPtr<Qor::Texture> key = textureOf("key", 1, 1, 4, RED);
    TextWithImages run("ab");
    run.addImage(key, 20, 10);

    run.draw(Qor::Vector2<float>(100, 100), 1);
    EXPECT_TRUE(near(at(105, 111), 255, 255, 255)) << "the a";
    EXPECT_TRUE(near(at(130, 110), 255, 0, 0)) << "picture centred on the line: 105..115";
    EXPECT_TRUE(near(at(130, 102), 0, 0, 0));
    EXPECT_TRUE(near(at(130, 118), 0, 0, 0));
    EXPECT_TRUE(near(at(110, 90), 0, 0, 0));

    clearVirtualScreen();
    run.constrainToWidth(25);  // the picture moves to the next line
    run.draw(Qor::Vector2<float>(100, 100), 1);
    EXPECT_TRUE(near(at(105, 111), 255, 255, 255));
    EXPECT_TRUE(near(at(110, 90), 255, 0, 0));
    EXPECT_TRUE(near(at(130, 110), 0, 0, 0));
}

TEST_F(WidgetsGL, TipBoxSlidesInFromBeyondTheCorner) {
    Qor::SmartPtr<Qor::Texture> panel = textureOf("media/textures/tutorialtextbox.png", 1, 1, 4, BLUE);
    TipTextBox box;
    ASSERT_EQ(panel.get(), box.texture.get());
    box.text = "Hi";
    box.shown = true;

    box.draw(0.05f);  // 6 % of the way: still beyond the corner
    EXPECT_TRUE(near(at(868, 105), 0, 0, 0));

    clearVirtualScreen();
    box.animation = 0.5f;
    box.draw(0);  // halfway, corner at (870.5, -97.5): entering diagonally
    EXPECT_TRUE(near(at(950, 40), 0, 0, 255));
    EXPECT_TRUE(near(at(760, 105), 0, 0, 0));

    clearVirtualScreen();
    box.draw(1);  // resting 5 units in from the right and bottom edges: (718, 5)..(1018, 205)
    EXPECT_EQ(1.0f, box.animation);
    EXPECT_TRUE(near(at(868, 105), 0, 0, 255)) << "panel";
    EXPECT_TRUE(near(at(722, 10), 0, 0, 255)) << "panel's lower left";
    EXPECT_TRUE(near(at(1021, 105), 0, 0, 0)) << "right margin";
    EXPECT_TRUE(near(at(868, 208), 0, 0, 0)) << "above the panel";
    EXPECT_TRUE(near(at(858, 181), (int)(MENU_RED.x * 255), (int)(MENU_RED.y * 255), (int)(MENU_RED.z * 255)))
        << "title 'Tip' centred at the top, in the menus' red";
    EXPECT_TRUE(near(at(728, 156), 255, 255, 255)) << "text below the title";

    clearVirtualScreen();
    box.shown = false;
    box.draw(1);
    EXPECT_TRUE(near(at(868, 105), 0, 0, 0)) << "slid out";
}

TEST_F(WidgetsGL, MenuDrawsRowsAndTheShipCursor) {
    globalResources()->halfshipModel = squareShip();
    ShipMenu menu;
    menu.title = "Menu";
    menu.addMenuItem("Play", ShipMenu::INDEX_ID, Qor::Vector3(0, 1, 0));
    menu.addMenuItem("Options", ShipMenu::INDEX_ID, Qor::Vector3(0, 1, 0));
    menu.addMenuItem("Quit", ShipMenu::INDEX_ID, Qor::Vector3(0, 1, 0));
    menu.disabled.insert(2);
    device->frameLength = 0;
    menu.update(0);  // the cursor snaps to row 0

    const Qor::Vector2<float> where(200, 600);
    menu.draw(where);
    // Rows are 30 high at scale 1.5; baselines 640 (title), 570, 500, 430; the
    // first glyph's box runs 4.5..28.5 above its baseline.
    EXPECT_TRUE(near(at(207.5f, 656.5f), 128, 166, 255)) << "title, in the rows' blue";
    EXPECT_TRUE(near(at(207.5f, 586.5f), 0, 255, 0)) << "selected row at full colour";
    EXPECT_TRUE(near(at(207.5f, 516.5f), 0, 204, 0)) << "other rows at 80 %";
    EXPECT_TRUE(near(at(207.5f, 446.5f), 128, 128, 128)) << "disabled row grey";
    EXPECT_TRUE(reddish(140, 585)) << "ship beside the middle of row 0";
    EXPECT_TRUE(near(at(140, 540), 0, 0, 0));

    // The title's baseline is 40 % into the fade band.
    clearVirtualScreen();
    menu.fadeStart = 600;
    menu.fadeEnd = 700;
    menu.draw(where);
    // At 60 % the title lets its shadow through: grey 0.3 at 0.6 x 0.6 below it.
    EXPECT_TRUE(near(at(207.5f, 656.5f), 88, 111, 164)) << "title at 60 %";
    EXPECT_TRUE(near(at(207.5f, 586.5f), 0, 255, 0));
}

// A long list draws only the rows of its window: none below it, wherever the
// selection has scrolled it.
TEST_F(WidgetsGL, AMenuDrawsNoRowBelowItsWindow) {
    globalResources()->halfshipModel = squareShip();
    ShipMenu menu;
    for (int i = 0; i < 40; ++i) menu.addMenuItem("Row", ShipMenu::INDEX_ID, Qor::Vector3(0, 1, 0));
    menu.visibleRows = 2;
    device->frameLength = 0;
    // Rows are 30 high at scale 1.5: row r of the window has its baseline at
    // 710 - 70 r, its first glyph 4.5..28.5 above it.
    for (const int selection : {0, 2, 20, 39}) {
        SCOPED_TRACE(selection);
        clearVirtualScreen();
        menu.selection = selection;
        menu.jumpToSelection();
        menu.draw(Qor::Vector2<float>(200, 740));
        for (int row = 0; row < 3; ++row) EXPECT_FALSE(near(at(207.5f, 726.5f - 70 * row), 0, 0, 0)) << "row " << row;
        for (int row = 3; row < 11; ++row) EXPECT_TRUE(near(at(207.5f, 726.5f - 70 * row), 0, 0, 0)) << "row " << row;
    }
}

TEST_F(WidgetsGL, ShipGlidesToTheNewSelection) {
    globalResources()->halfshipModel = squareShip();
    ShipMenu menu;
    for (const char* text : {"One", "Two", "Three"}) menu.addMenuItem(text, ShipMenu::INDEX_ID, Qor::Vector3(1, 1, 0));
    menu.update(0);
    press(KEY_DOWN);
    EXPECT_EQ(-1, menu.update(0.016f));
    ASSERT_EQ(1, menu.selection);

    const Qor::Vector2<float> where(200, 600);
    device->frameLength = 0.05f;
    menu.draw(where);
    EXPECT_GT(menu.shipY, -85);  // on its way
    EXPECT_LT(menu.shipY, -15);
    EXPECT_NE(0, menu.tilt);
    for (int frame = 0; frame < 40; ++frame) menu.draw(where);
    EXPECT_EQ(-85, menu.shipY);

    clearVirtualScreen();
    menu.draw(where);
    EXPECT_TRUE(reddish(140, 515)) << "ship beside row 1";
    EXPECT_TRUE(near(at(140, 585), 0, 0, 0)) << "and gone from row 0";
    EXPECT_TRUE(near(at(207.5f, 516.5f), 255, 255, 0));
    EXPECT_TRUE(near(at(207.5f, 586.5f), 204, 204, 0));
}
