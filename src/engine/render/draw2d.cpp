/*
 * Draws flat rectangles, lines, backings and shadowed text through the global device's renderer,
 * and saves the frame as a BMP. Filled rectangles all end in drawRectangle(VertexUVs*), with
 * corners laid out by setQuad and joined by rectIndices. Colour, texture and blending come from
 * OpenGL's current state, so callers set them first; the functions that change the colour read it
 * beforehand and put it back. glBufferToBMP stands apart: it reads the frame buffer into memory,
 * turns it upright and writes it out.
 */
#include "draw2d.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstring>
#include <vector>

#include "atomicfile.h"
#include "bitmapfont.h"
#include "device.h"
#include "matrix4.h"
#include "renderer.h"
#include "texture.h"

using Qor::Vector2;
using Qor::Vector3;
using Qor::VertexBasic;
using Qor::VertexUVs;

// Two triangles, 0-2-1 and 2-0-3, share the diagonal between corners 0 and 2 and are wound the
// same way. The numbers rely on the corner order used by setQuad.
int rectIndices[6] = {0, 2, 1, 2, 0, 3};

namespace {

// Looked up on each call, not cached. The device is dereferenced unchecked, so it must exist
// before anything is drawn.
Qor::Renderer* renderer() { return Qor::globalDevice()->renderer; }

// Corners run round the rectangle: (min,min), (min,max), (max,max), (max,min). Changing this order
// without rectIndices can leave part of the rectangle unfilled.
void setQuad(VertexUVs* q, const Vector2<float>& min, const Vector2<float>& max, float z,
             const Vector2<float>& uvMin, const Vector2<float>& uvMax) {
    q[0].position = Vector3(min.x, min.y, z);
    q[0].uv = Vector2<float>(uvMin.x, uvMin.y);
    q[1].position = Vector3(min.x, max.y, z);
    q[1].uv = Vector2<float>(uvMin.x, uvMax.y);
    q[2].position = Vector3(max.x, max.y, z);
    q[2].uv = Vector2<float>(uvMax.x, uvMax.y);
    q[3].position = Vector3(max.x, min.y, z);
    q[3].uv = Vector2<float>(uvMax.x, uvMin.y);
}

}  // namespace

// The unnamed last argument has no effect: this overload draws at z 0, and drawRectangleAtZ is the
// one that takes a depth.
void drawRectangle(const Vector2<float>& min, const Vector2<float>& max, float) {
    drawRectangleAtZ(min, max, 0.0f);
}

void drawRectangleAtZ(const Vector2<float>& min, const Vector2<float>& max, float z) {
    VertexUVs q[4];
    setQuad(q, min, max, z, Vector2<float>(0, 0), Vector2<float>(1, 1));
    drawRectangle(q);
}

void drawRectangle(const Vector2<float>& min, const Vector2<float>& max, const Vector2<float>& uvMin,
                   const Vector2<float>& uvMax) {
    VertexUVs q[4];
    setQuad(q, min, max, 0.0f, uvMin, uvMax);
    drawRectangle(q);
}

void drawRectangle(VertexUVs* quad) { renderer()->drawPrimitives(Qor::TRIANGLES, quad, rectIndices, 6); }

// Skips the cells that the texture's alpha grid marks clear, so they cost no blending. The texture
// is consulted only for its grid and is not bound here. A grid with every cell clear draws
// nothing, while a missing grid draws the whole rectangle.
void drawBlendedLayer(const Qor::Texture* texture, const Vector2<float>& min, const Vector2<float>& max) {
    if (!texture || texture->alphaGrid.empty()) {
        drawRectangle(min, max);
        return;
    }
    const Qor::AlphaGrid& grid = texture->alphaGrid;
    // Neighbouring pieces share their edges' coordinates exactly, so every
    // pixel is filled once, with the uv the whole rectangle would give it.
    auto x = [&](int column) { return min.x + (max.x - min.x) * ((float)column / (float)grid.columns); };
    auto y = [&](int row) { return min.y + (max.y - min.y) * ((float)row / (float)grid.rows); };
    for (int row = 0; row < grid.rows; ++row) {
        int column = 0;
        while (column < grid.columns) {
            if (grid.isClear(column, row)) {
                ++column;
                continue;
            }
            // Joins neighbouring cells into one quad. With 8 columns of which 2, 3 and 4 are not
            // clear, first is 2 and column stops at 5, so a single quad spans 2/8 to 5/8 in both x
            // and u.
            const int first = column;
            while (column < grid.columns && !grid.isClear(column, row)) ++column;
            drawRectangle(
                Vector2<float>(x(first), y(row)), Vector2<float>(x(column), y(row + 1)),
                Vector2<float>((float)first / (float)grid.columns, (float)row / (float)grid.rows),
                Vector2<float>((float)column / (float)grid.columns, (float)(row + 1) / (float)grid.rows));
        }
    }
}

namespace {
// One unit beyond every edge of the virtual screen.
Vector2<float> fullScreenMin() { return Vector2<float>(-1, -1); }
Vector2<float> fullScreenMax() {
    // With a fakeWidth of 800 the rectangle runs from -1 to 801, and a texture is stretched over
    // all 802 units.
    Qor::Device* d = Qor::globalDevice();
    return Vector2<float>(d->fakeWidth + 1, d->fakeHeight + 1);
}
}  // namespace

void drawFullScreenRectangle() { drawRectangle(fullScreenMin(), fullScreenMax()); }

void drawFullScreenBlendedLayer(const Qor::Texture* texture) {
    drawBlendedLayer(texture, fullScreenMin(), fullScreenMax());
}

void drawWireRectangle(const Vector2<float>& min, const Vector2<float>& max) {
    // Four separate segments, two indices each; the last pair, 3 to 0, closes the outline.
    static int indices[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    VertexBasic v[4];
    v[0].position = Vector3(min.x, min.y, 0);
    v[1].position = Vector3(min.x, max.y, 0);
    v[2].position = Vector3(max.x, max.y, 0);
    v[3].position = Vector3(max.x, min.y, 0);
    renderer()->drawPrimitives(Qor::LINES, v, indices, 8);
}

void drawLine(const Vector2<float>& a, const Vector2<float>& b) {
    VertexBasic v[2];
    v[0].position = Vector3(a.x, a.y, 0);
    v[1].position = Vector3(b.x, b.y, 0);
    renderer()->drawPrimitives(Qor::LINES, v, 2);
}

void drawBacking(const Vector2<float>& min, const Vector2<float>& max, const Vector3& colour, float alpha) {
    float c[4];
    // Kept because glColor4f below overwrites the caller's colour.
    glGetFloatv(GL_CURRENT_COLOR, c);
    const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
    // With texturing on, the bound texture would be mixed into the plain colour.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(colour.x, colour.y, colour.z, alpha);
    drawRectangle(min, max);
    // Texturing returns only if it was on before. Blending and its function stay as set above, so
    // later drawing is blended too until a caller changes them.
    if (textured) glEnable(GL_TEXTURE_2D);
    glColor4f(c[0], c[1], c[2], c[3]);
}

// The box is placed around the local origin, so the text must start there. A width of 100, a line
// height of 20 and a pad of 4 give a box from (-4,-4) to (104,24).
void drawTextBacking(Qor::BitmapFont* font, const std::string& text, const Vector3& colour, float alpha,
                     float pad) {
    if (!font) return;
    // Colour strings are removed first so that they add nothing to the width.
    const float width = font->advance(Qor::BitmapFont::removeColorStrings(text));
    drawBacking(Vector2<float>(-pad, -pad), Vector2<float>(width + pad, font->charset.lineHeight + pad),
                colour, alpha);
}

void renderShadowFont(Qor::BitmapFont* font, const std::string& text, const Vector2<float>& shadowOffset,
                      const Vector3& position) {
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    // The shadow fades with the text: a current alpha of 0.5 gives it 0.2. It is drawn first so
    // that the text lies over it.
    glColor4f(0.05f, 0.05f, 0.05f, c[3] * 0.4f);
    font->render(text, Vector3(position.x + shadowOffset.x, position.y + shadowOffset.y, position.z));
    glColor4f(c[0], c[1], c[2], c[3]);
    font->render(text, position);
}

void renderCenteredShadowFont(Qor::BitmapFont* font, const std::string& text,
                              const Vector2<float>& shadowOffset, const Vector3& position, float scale) {
    Qor::Renderer* r = renderer();
    r->pushMatrix(Qor::MODELVIEW);
    // The last matrix multiplied acts first on the text: shift left by half its width, scale, then
    // move to position. A text 200 wide at scale 2 thus spans 200 units either side of position,
    // and the shadow offset is doubled too.
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(position));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Vector3(scale, scale, scale)));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Vector3(-0.5f * font->advance(text), 0, 0)));
    renderShadowFont(font, text, shadowOffset, Vector3(0, 0, 0));
    r->popMatrix(Qor::MODELVIEW);
}

void renderShadowFontColored(Qor::BitmapFont* font, const std::string& text,
                             const Vector2<float>& shadowOffset, const Vector3& position) {
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    glColor4f(0.3f, 0.3f, 0.3f, c[3] * 0.6f);
    // Without its colour strings the shadow keeps one grey, while the text above it is drawn in
    // its own colours.
    font->render(Qor::BitmapFont::removeColorStrings(text),
                 Vector3(position.x + shadowOffset.x, position.y + shadowOffset.y, position.z));
    glColor4f(c[0], c[1], c[2], c[3]);
    font->renderColored(text, position);
}

Vector2<float> pointToWindow(const Vector3& point) {
    Qor::Renderer* r = renderer();
    Vector3 q = r->getMatrix(Qor::MODELVIEW) * point;
    Vector3 p = r->getMatrix(Qor::PROJECTION) * q;
    Vector2<float> vpPos, vpSize;
    r->getViewPort(vpPos, vpSize);
    // Maps -1..1 onto the viewport: x = 0 in a viewport 800 wide that starts at 0 gives 400.
    return Vector2<float>((p.x + 1) / 2 * vpSize.x + vpPos.x, (p.y + 1) / 2 * vpSize.y + vpPos.y);
}

bool glBufferToBMP(const std::string& path) {
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen) return false;
    int w = screen->w, h = screen->h;
    size_t rowBytes = (size_t)w * 4;
    std::vector<unsigned char> pixels(rowBytes * (size_t)h);
    // RGBA rows are a multiple of four bytes long, so this alignment adds no padding and rowBytes
    // is the exact row length.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL reads the bottom row first; the surface's first row is the top.
    std::vector<unsigned char> row(rowBytes);
    for (int i = 0; i < h / 2; ++i) {
        unsigned char* a = pixels.data() + (size_t)i * rowBytes;
        unsigned char* b = pixels.data() + (size_t)(h - 1 - i) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
    // The surface borrows the pixels instead of copying them, so the vector must outlive it. On a
    // little-endian machine these masks match the R, G, B, A byte order read above.
    SDL_Surface* shot = SDL_CreateRGBSurfaceFrom(pixels.data(), w, h, 32, (int)rowBytes, 0x000000FF,
                                                 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!shot) return false;
    // The frame as seen: without this the converting blit would blend by the
    // frame buffer's alpha and darken (or blacken) the picture.
    SDL_SetAlpha(shot, 0, 0);
    // The BMP is built in memory (24-bit rows padded to 4 bytes, plus headers)
    // and saved in one piece, so a failed write never leaves a half file.
    std::vector<unsigned char> bmp(((size_t)w * 3 + 3) / 4 * 4 * (size_t)h + 1024);
    SDL_RWops* out = SDL_RWFromMem(bmp.data(), (int)bmp.size());
    bool ok = false;
    if (out) {
        // SDL 1.2's BMP writer reports its result from the SDL error string, so an older message
        // is cleared first.
        SDL_ClearError();
        ok = SDL_SaveBMP_RW(shot, out, 0) == 0;
        // The buffer is larger than the BMP, so the write position gives the real length. It must
        // be read before the stream is freed, which is why the save is told not to close it.
        int size = SDL_RWtell(out);
        SDL_FreeRW(out);
        ok = ok && size > 0 && Qor::writeFileAtomic(path, bmp.data(), (size_t)size);
    }
    SDL_FreeSurface(shot);
    return ok;
}
