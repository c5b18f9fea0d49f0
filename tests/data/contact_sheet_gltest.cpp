// Draws every texture, a sample line of every font and every model (turned
// three-quarters, lit, back faces culled) into one picture, written to
// contact-sheet.png in the build folder for people to look at.
#include <GL/gl.h>
#include <GL/glu.h>
#include <png.h>

#include <cmath>
#include <sstream>

#include "basicmodel.h"
#include "bitmapfont.h"
#include "gl_test.h"
#include "manifest.h"
#include "picture.h"
#include "zippackage.h"

using namespace datatest;

namespace {

const int W = 1280, H = 1024;

// The minifying filter reads mipmaps, so the whole chain has to be built; with the base level
// alone the texture would be incomplete and not be applied. The caller owns the returned name and
// deletes it.
GLuint upload(const Picture& p) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, p.w, p.h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return tex;
}

// Gives transparent parts of a texture something to show against. It leaves texturing off and a
// grey current colour behind, and texturedQuad resets both.
void checkerboard(float x, float y, float w, float h) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            float g = (i + j) % 2 ? 0.45f : 0.6f;
            glColor3f(g, g, g);
            float x0 = x + w * i / 8, y0 = y + h * j / 8;
            glVertex2f(x0, y0), glVertex2f(x0 + w / 8, y0), glVertex2f(x0 + w / 8, y0 + h / 8), glVertex2f(x0, y0 + h / 8);
        }
    glEnd();
}

void texturedQuad(GLuint tex, float x, float y, float w, float h) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The texture is multiplied by the current colour, so without white here the last grey of the
    // checkerboard would darken it.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(x, y);
    glTexCoord2f(1, 0), glVertex2f(x + w, y);
    glTexCoord2f(1, 1), glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1), glVertex2f(x, y + h);
    glEnd();
}

// The glyph quads the font would build, drawn at the pen position.
void drawText(const Qor::BitmapFont& font, GLuint page, const std::string& text, float x, float y, float scale) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, page);
    glBegin(GL_QUADS);
    // Reading the bytes as unsigned keeps the glyph index from going negative for characters above
    // 127.
    for (unsigned char c : text) {
        const Qor::BitmapFont::Glyph& g = font.charset.glyphs[c];
        float l = x + g.quadLeft * scale, r = x + g.quadRight * scale, b = y + g.quadBottom * scale, t = y + g.quadTop * scale;
        glTexCoord2f(g.texLeft, g.texBottom), glVertex2f(l, b);
        glTexCoord2f(g.texRight, g.texBottom), glVertex2f(r, b);
        glTexCoord2f(g.texRight, g.texTop), glVertex2f(r, t);
        glTexCoord2f(g.texLeft, g.texTop), glVertex2f(l, t);
        // x serves as the pen: the glyph's edges are offsets from it, and both they and the
        // advance are scaled so that the spacing shrinks with the letters.
        x += g.xadvance * scale;
    }
    glEnd();
}

bool writeScreenshot(const std::string& path, const std::vector<uint8_t>& rgba) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so the write struct and the file are
    // released here for a failure in any call below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(W * 3);
    for (int y = H - 1; y >= 0; --y) {  // GL rows run bottom-up
        // Drops the alpha byte. The pixels are four bytes each in rows of W, so the top left one,
        // x = 0 and y = 1023, starts at 1023 * 1280 * 4 = 5237760.
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) row[x * 3 + k] = rgba[((size_t)y * W + x) * 4 + k];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a full disk can show up here and has to
    // count as failure.
    return fclose(f) == 0;
}

// Pixels in the rectangle that differ from the background colour.
int inkedPixels(const std::vector<uint8_t>& rgba, int x0, int y0, int w, int h, uint8_t bg) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            // There is no clipping: the rectangle has to lie inside the W by H picture.
            const uint8_t* p = &rgba[((size_t)y * W + x) * 4];
            // The three channel differences are added up to ignore small rounding. Over a
            // background of 38, a grey of 42 sums to 12 and is not counted, while 43 sums to 15
            // and is.
            if (std::abs(p[0] - bg) + std::abs(p[1] - bg) + std::abs(p[2] - bg) > 12) ++n;
        }
    return n;
}

}  // namespace

class ContactSheet : public vwtest::GLTest {
protected:
    // gtest constructs the fixture before it calls SetUp, so the size is settled by then. It must
    // equal W and H, since the pixel offsets above are computed from those.
    ContactSheet() {
        width_ = W;
        height_ = H;
    }
};

TEST_F(ContactSheet, ShowsEveryTextureFontAndModel) {
    Qor::ZipPackage package;
    ASSERT_EQ(package.setPackage(VW_DATA_DAT), 0);
    // The same value clears the picture and serves as the reference for inkedPixels; dividing by
    // 255 makes the clear colour come back as 38.
    const uint8_t bg = 38;
    glClearColor(bg / 255.0f, bg / 255.0f, bg / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left, so the drawing coordinates also
    // serve as pixel coordinates in the checks.
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Textures: 16 to a row of 78-unit cells over a checkerboard, from the top.
    const float cell = 80;
    int i = 0;
    for (const TextureEntry& t : textures()) {
        Picture p;
        Qor::SmartPtr<Qor::ReadFile> f = package.open(t.path);
        ASSERT_TRUE(f && decodePicture(f.get(), t.path, p)) << t.path;
        // Entry 17 falls in column 1 of row 1: x = 81 and y = 1024 - 160 + 1 = 865.
        float x = (i % 16) * cell + 1, y = H - (i / 16 + 1) * cell + 1;
        checkerboard(x, y, cell - 2, cell - 2);
        GLuint tex = upload(p);
        texturedQuad(tex, x, y, cell - 2, cell - 2);
        glDeleteTextures(1, &tex);
        ++i;
    }

    // Fonts: one sample line each, white on the dark background.
    const char* sample = "Vaultwing: The quick brown fox jumps over 13 lazy dogs! [0:10:23] {x+y=z}";
    // Starts at 1024 - 320 - 48 = 656, below four rows of textures. More than 64 textures would
    // need a fifth row and run into the text.
    float penY = H - 4 * cell - 48;
    for (const FontEntry& item : fonts()) {
        Qor::SmartPtr<Qor::ReadFile> f = package.open("media/fonts/" + item.name + ".fnt");
        ASSERT_TRUE(f);
        std::string text = f->readAllToString();
        std::istringstream in(text);
        Qor::BitmapFont font(1.0f);
        font.parseFont(in, font.charset);
        Picture page;
        ASSERT_TRUE(decodePicture(package.open("media/fonts/" + item.name + "_00.png").get(), "x.png", page));
        GLuint tex = upload(page);
        // Fonts are only ever shrunk: a line height of 80 gives 0.5, one of 30 stays at 1. This
        // keeps a line within the 40 pixel strip checked at the end.
        float scale = std::min(1.0f, 40.0f / font.charset.lineHeight);
        glColor4f(1, 1, 1, 1);
        drawText(font, tex, sample, 10, penY, scale);
        glDeleteTextures(1, &tex);
        penY -= 52;
    }

    // Models: 12 to a row, each fitted to its cell, turned three-quarters and lit.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_NORMALIZE);
    const float mcell = 106;
    // After four font lines penY is 448, which puts the top of the models at 488. Four rows of 106
    // then reach down to 64, so they stay inside the picture.
    const int modelTop = (int)(penY + 40);
    std::vector<std::pair<int, int>> cells;
    i = 0;
    for (const ModelEntry& item : models()) {
        Qor::BasicModel m;
        Qor::SmartPtr<Qor::ReadFile> f = package.open("media/models/" + item.name + ".qmdl");
        ASSERT_TRUE(f && m.read(*f) == Qor::BasicModel::LOAD_OK) << item.name;
        // Debris is re-centred on load, as the explosion does.
        if (item.kind == ModelKind::Debris) {
            Qor::Vector3 centre = m.calcCenter();
            m.offsetVerts(Qor::Vector3(-centre.x, -centre.y, -centre.z));
        }
        int cx = (int)((i % 12) * mcell), cy = (int)(modelTop - (i / 12 + 1) * mcell);
        // Remembered in the order of models(), so that index k below finds both the cell and the
        // name.
        cells.push_back({cx, cy});
        glViewport(cx + 2, cy + 2, (int)mcell - 4, (int)mcell - 4);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Five per cent more than the radius keeps the model off the edge of its cell however it
        // is turned.
        float r = m.getRadius() * 1.05f;
        glOrtho(-r, r, -r, r, -4 * r, 4 * r);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GLfloat light[4] = {3, 1, 1, 0}, ambient[4] = {0.25f, 0.25f, 0.25f, 1};
        // GL transforms the light position by the matrix current at this call. Set before the
        // rotations, the light stays fixed to the viewer and does not turn with the model. The
        // last component, 0, makes it a direction.
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        // The rotation given last acts first: the model turns by 35 degrees about its upright axis
        // and is then tilted by 25.
        glRotatef(25, 1, 0, 0);
        glRotatef(-35, 0, 1, 0);
        // Clearing ignores the viewport and wipes the depth of the whole picture. That does no
        // harm, as the finished models are kept in the colour buffer.
        glClear(GL_DEPTH_BUFFER_BIT);
        m.draw();
        ++i;
    }
    glViewport(0, 0, W, H);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    std::vector<uint8_t> shot = readPixels();
    // Written before the visibility checks, so the picture is there to look at when one of them
    // fails.
    ASSERT_TRUE(writeScreenshot(VW_CONTACT_SHEET, shot)) << VW_CONTACT_SHEET;
    // The rectangle is the model's own viewport, 102 by 102 pixels, of which 150 is about 1.4 per
    // cent.
    for (size_t k = 0; k < cells.size(); ++k)
        EXPECT_GT(inkedPixels(shot, cells[k].first + 2, cells[k].second + 2, (int)mcell - 4, (int)mcell - 4, bg), 150)
            << models()[k].name << " is not visible";
    // The strips start at 656, 604, 552 and 500. They repeat the start and the step of penY above,
    // and the three places must change together.
    for (int line = 0; line < 4; ++line)
        EXPECT_GT(inkedPixels(shot, 10, (int)(H - 4 * cell - 48 - 52 * line), 900, 40, bg), 2000) << fonts()[line].name;
}
