/*
 * Turns a level's polygons into triangles for the rock faces and quad strips for the walls,
 * grouped by texture and opacity, and draws them with the objects on top. setLevel rebuilds this
 * geometry through tessellate, which lets the GLU callbacks and buildWalls both write into the
 * batch that tessellated.current points at. draw only reads the finished batches, so changed
 * polygons need another setLevel, while drawEditorStyle reads the polygons directly. Both store
 * the frustum before calling drawObjects, which depends on it.
 */
#include "levelrenderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "basicmodel.h"
#include "device.h"
#include "draw2d.h"
#include "geomhelpers.h"
#include "quiblevel.h"
#include "renderer.h"

// At 0.5 a texture repeats every 2 world units.
float LevelRenderer::textureScale = 0.5f;
// Brought to unit length by the constructor, giving about (0.90, 0.30, 0.30). buildWalls relies on
// that length for its brightness.
Qor::Vector3 LevelRenderer::lightDir(3, 1, 1);
FastLightning LevelRenderer::ultralong_lightning[4];

namespace {

// Opacity of rock that the ship cannot attach to. It must stay below the 0.95 limit in draw, or
// blending is not switched on for it.
const float kTranslucent = 0.35f;

// A steady clock is unaffected by changes of the system time, but only differences between two
// readings mean anything.
int64_t nowUS() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Qor::Vector2<float> unit(const Qor::Vector2<float>& v) { return v / v.length(); }

// GLU calls these back with the "C" calling convention of its own header.
extern "C" {
typedef void (*TessCallback)();

// Begin and end carry no news here, because the output is plain triangles and each three vertices
// form one.
void tessNothing() {}
void tessEdgeFlag(GLboolean) {}
void tessError(GLenum error) {
    printf("ERROR!!!!!!!!!!!!!!!!!!!!!!! number %d\n", (int)error);
    fflush(stdout);
}
// The first argument is the vertex pointer given to gluTessVertex, the second the pointer given to
// gluTessBeginPolygon.
void tessVertex(void* vertex, void* data) {
    const Qor::Vector2<float>* v = static_cast<const Qor::Vector2<float>*>(vertex);
    TessellatedLevel* t = static_cast<TessellatedLevel*>(data);
    float s = LevelRenderer::textureScale;
    // Texture coordinates come from the world position, so the pattern runs on unbroken between
    // neighbouring polygons: x = 3 gives s = 1.5.
    t->current->front.push_back(FrontPt{v->x, v->y, LevelRenderer::WALL_FRONT, v->x * s, v->y * s});
}
}

// The polygon's vertices as a tessellator contour. The coordinates must stay
// put until the polygon ends, so they live in storage reserved up front.
void addContour(GLUtesselator* tess, const QuibPolygon& p, std::vector<GLdouble>& coords) {
    gluTessBeginContour(tess);
    for (const auto& v : p.vertices) {
        coords.push_back(v.x);
        coords.push_back(v.y);
        coords.push_back(0);
        // The last argument comes back in tessVertex, so the level's vertices must not move before
        // the polygon ends.
        gluTessVertex(tess, &coords[coords.size() - 3], (void*)&v);
    }
    gluTessEndContour(tess);
}

}  // namespace

LevelRenderer::LevelRenderer() {
    loadTextures();
    lightDir.normalize();
}

// Keeps the last two digits: 7 gives poly07.jpg, and so would 107.
std::string LevelRenderer::textureName(int k) {
    char name[64];
    snprintf(name, sizeof name, "media/textures/poly%d%d.jpg", k / 10 % 10, k % 10);
    return name;
}

void LevelRenderer::loadTextures() {
    // Sized before the device check, so without a renderer the slots exist but are empty and draw
    // binds texture 0 instead.
    textures.resize(TEXTURE_COUNT);
    Qor::Device* device = Qor::globalDevice();
    if (!device || !device->renderer) return;
    for (int i = 0; i < TEXTURE_COUNT; ++i) textures[i] = device->renderer->getTexture(textureName(i));
}

// Accepts null, which leaves no geometry. The pointer is kept and read on every draw, so the level
// must outlive its use here.
void LevelRenderer::setLevel(const QuibLevel* newLevel) {
    int64_t start = nowUS();
    tessellated.batches.clear();
    tessellated.current = nullptr;
    level = newLevel;
    if (level) tessellate();
    int64_t mid = nowUS();
    for (auto& entry : tessellated.batches) {
        Geometry& g = entry.second;
        // A batch can end up without triangles; reading front[0] below would then be invalid.
        if (g.front.empty()) {
            g.boxCentre = g.boxHalf = Qor::Vector3();
            continue;
        }
        float minX = g.front[0].x, maxX = minX, minY = g.front[0].y, maxY = minY;
        for (const auto& p : g.front) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Centre and half extents for the visibility test: x from 2 to 6 gives 4 and 2. The walls
        // stand on the outlines of the faces, so the triangles alone settle x and y.
        g.boxCentre = Qor::Vector3((minX + maxX) / 2, (minY + maxY) / 2, 0);
        g.boxHalf = Qor::Vector3((maxX - minX) / 2, (maxY - minY) / 2, 0.15f);
    }
    int64_t end = nowUS();
    printf("LEVEL RENDER SETUP: tess time=%d  rest of the time=%d\n", (int)((mid - start) / 1000),
           (int)((end - mid) / 1000));
}

void LevelRenderer::tessellate() {
    GLUtesselator* tess = gluNewTess();
    // With the odd rule a contour inside another cuts a hole whichever way round its vertices run.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessCallback(tess, GLU_TESS_BEGIN, (TessCallback)tessNothing);
    gluTessCallback(tess, GLU_TESS_END, (TessCallback)tessNothing);
    // Registering an edge-flag callback makes the tessellator emit plain triangles.
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, (TessCallback)tessEdgeFlag);
    gluTessCallback(tess, GLU_TESS_ERROR, (TessCallback)tessError);
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, (TessCallback)tessVertex);

    const auto& polygons = level->polygons;
    // Even tiers are rock and odd tiers are holes. With tiers 0 and 1, pass 0 builds the rock and
    // its holes, pass 1 only asks for another pass, and pass 2 finds nothing and ends the loop.
    for (int tier = 0;; ++tier) {
        bool anotherTier = false;
        for (const auto& p : polygons) {
            if (p.tier != tier) continue;
            if (tier % 2 == 1) {  // a hole: built with the rock around it
                anotherTier = true;
                continue;
            }
            // A ring needs three corners to enclose anything; shorter ones
            // get no front and no walls.
            if (p.vertices.size() < 3) continue;
            // Polygons with the same texture and opacity share a batch. Walls of a hole go into
            // the batch of the rock around it.
            RenderState key;
            key.texture = p.drawnTexture();
            key.alpha = p.hasProperty(QuibPolygon::CAN_ATTACH) ? 1.0f : kTranslucent;
            tessellated.current = &tessellated.batches[key];

            std::vector<const QuibPolygon*> holes;
            size_t vertexCount = p.vertices.size();
            for (const auto& q : polygons)
                if (q.tier == tier + 1 && p.polyInside(q)) {
                    anotherTier = true;
                    if (q.vertices.size() < 3) continue;
                    holes.push_back(&q);
                    vertexCount += q.vertices.size();
                }
            std::vector<GLdouble> coords;
            // Without this reservation a growing vector would move coordinates that GLU still
            // points to.
            coords.reserve(vertexCount * 3);
            gluTessBeginPolygon(tess, &tessellated);
            addContour(tess, p, coords);
            // Allowed between contours, since it makes no GLU calls and fills the side arrays
            // rather than the front.
            buildWalls(p);
            for (const QuibPolygon* h : holes) {
                addContour(tess, *h, coords);
                buildWalls(*h);
            }
            // The triangles have all arrived through tessVertex when this returns, so current must
            // point at the right batch until then.
            gluTessEndPolygon(tess);
        }
        if (!anotherTier) break;
    }
    gluDeleteTess(tess);
    tessellated.current = nullptr;
}

// Appends front and back point pairs along the outline. Gentle corners share one pair with an
// averaged normal; sharp ones end the strip so that both walls keep a flat shade.
void LevelRenderer::buildWalls(const QuibPolygon& polygon) {
    const auto& v = polygon.vertices;
    const size_t n = v.size();
    if (n < 3) return;
    Geometry& g = *tessellated.current;
    const float alpha = polygon.hasProperty(QuibPolygon::CAN_ATTACH) ? 1.0f : kTranslucent;
    auto addPair = [&](const Qor::Vector2<float>& at, const Qor::Vector2<float>& normal, float s) {
        // A wall facing +x gets about 0.72, and one turned away from the light stays at 0.25
        // instead of going black.
        float c = std::max(0.25f, 0.8f * (normal.x * lightDir.x + normal.y * lightDir.y));
        g.sides.push_back(SidePt{at.x, at.y, WALL_FRONT, c, c, c, alpha, s, WALL_FRONT * textureScale});
        g.sides.push_back(SidePt{at.x, at.y, WALL_BACK, c, c, c, alpha, s, WALL_BACK * textureScale});
    };
    float running = 0;
    bool prevSharp = false;
    int count = 0;
    // Corners W from the second-last vertex round to the second-last again, so
    // the ring closes by visiting its first corner twice.
    for (size_t step = 0; step <= n; ++step) {
        // With 4 vertices w runs 2, 3, 0, 1, 2. Adding n before subtracting keeps the unsigned
        // indices from wrapping below zero.
        size_t w = (n - 2 + step) % n;
        const auto& V = v[(w + n - 1) % n];
        const auto& W = v[w];
        const auto& X = v[(w + 1) % n];
        // The wall from V to W is shaded by its own outward normal. (Taking the
        // normal of the next wall, W to X, would light every flat wall as if
        // it faced the way its neighbour does.)
        Qor::Vector2<float> e1 = unit(W - V), e2 = unit(X - W);
        // An edge running along +x gives (0, -1), so the rock has to lie on the left of the edge's
        // direction.
        Qor::Vector2<float> m(e1.y, -e1.x);  // out of the rock
        // A sharp corner closed the last strip, so this wall needs its own starting pair at V. It
        // comes before running grows, so the texture continues where the previous wall stopped.
        if (prevSharp) {
            addPair(V, m, running * textureScale);
            count += 2;
        }
        running += (W - V).length();
        // Rounding can push the product of two unit vectors just past 1, where acos has no result.
        float cosine = std::max(-0.99999f, std::min(0.99999f, e1.dot(e2)));
        // Bends of 60 degrees or more count as sharp: the corners of a square do, a 45 degree bend
        // does not.
        bool sharp = (float)std::acos(cosine) >= Qor::PI / 3;
        Qor::Vector2<float> normal = sharp ? m : unit(Qor::Vector2<float>(e1.y + e2.y, -e1.x - e2.x));
        addPair(W, normal, running * textureScale);
        count += 2;
        if (sharp) {
            // A square yields lengths 2, 4, 4, 4, 4. The first strip is a lone pair that draws
            // nothing, and the other four are the walls.
            g.stripLengths.push_back(count);
            count = 0;
        }
        prevSharp = sharp;
    }
    if (count != 0) g.stripLengths.push_back(count);
}

void LevelRenderer::draw(Qor::Frustum* f) {
    if (!level || !f) return;
    frustum = f;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The wall colours already contain the light worked out in buildWalls.
    glDisable(GL_LIGHTING);
    for (auto& entry : tessellated.batches) {
        const RenderState& state = entry.first;
        Geometry& g = entry.second;
        if (!frustum->rectangleInFrustum(g.boxCentre.x, g.boxCentre.y, g.boxCentre.z, g.boxHalf.x,
                                         g.boxHalf.y, g.boxHalf.z))
            continue;
        // An index past the loaded textures or an empty slot draws untextured.
        if (textures.size() > (size_t)state.texture && textures[state.texture])
            textures[state.texture]->bind();
        else
            glBindTexture(GL_TEXTURE_2D, 0);
        if (state.alpha < 0.95f)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        // Set anew for each batch, because the current colour is undefined after drawing with a
        // colour array.
        glColor4f(0.7f, 0.7f, 0.7f, state.alpha);
        if (!g.front.empty()) {
            // OpenGL reads straight from the vector, so x, y, z and likewise s, t must stay
            // adjacent floats in the point types.
            glVertexPointer(3, GL_FLOAT, sizeof(FrontPt), &g.front[0].x);
            glTexCoordPointer(2, GL_FLOAT, sizeof(FrontPt), &g.front[0].s);
            glDrawArrays(GL_TRIANGLES, 0, (GLsizei)g.front.size());
        }
        if (!g.sides.empty()) {
            glEnableClientState(GL_COLOR_ARRAY);
            glVertexPointer(3, GL_FLOAT, sizeof(SidePt), &g.sides[0].x);
            glColorPointer(4, GL_FLOAT, sizeof(SidePt), &g.sides[0].r);
            glTexCoordPointer(2, GL_FLOAT, sizeof(SidePt), &g.sides[0].s);
            int first = 0;
            // The lengths count points, not pairs, and together cover the side array without gaps.
            for (int len : g.stripLengths) {
                glDrawArrays(GL_QUAD_STRIP, first, len);
                first += len;
            }
            glDisableClientState(GL_COLOR_ARRAY);
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    drawObjects(false);
}

void LevelRenderer::drawEditorStyle(Qor::Frustum* f) {
    if (!level || !f) return;
    frustum = f;
    glLineWidth(1);
    for (const auto& p : level->polygons) {
        if (p.hasProperty(QuibPolygon::CAN_ATTACH))
            glColor3f(1, 0, 0);
        else
            glColor3f(0, 0, 1);
        size_t n = p.vertices.size();
        // For i = 0 the line comes from the last vertex, which closes the ring.
        for (size_t i = 0; i < n; ++i) drawLine(p.vertices[i == 0 ? n - 1 : i - 1], p.vertices[i]);
    }
    drawObjects(true);
}

void LevelRenderer::drawObjects(bool editorStyle) {
    if (!level || !frustum) return;
    frustum->calculateFrustum2d(0, 0.2f);
    // In the editor no coins count as remaining, so the exit light blinks there.
    bool coinsRemain = !editorStyle && level->countObjects(2) > 0;
    Qor::BasicModel::disableAllStates();
    for (const auto& o : level->objects) {
        // The start is shown only in the editor.
        if (o.type == 4 && !editorStyle) continue;
        if (!(o.x > frustum->left && o.x < frustum->right && o.y > frustum->bottom && o.y < frustum->top))
            continue;
        // The position shifts the phase so that neighbouring objects do not move in step: one at
        // (5, 2) runs 3 ahead of one at the origin.
        float phase = o.x - o.y + animTime;
        // Scales the offset as well as the time, so coins swing 3.3 times as fast.
        if (o.type == 2) phase *= 3.3f;
        glPushMatrix();
        glTranslatef(o.x, o.y, 0);
        drawObjectModel(o.type, phase, coinsRemain);
        glPopMatrix();
    }
    Qor::BasicModel::disableAllStates();
}
