#pragma once
// Draws a level: rock polygons as textured fronts at z = 0.1 with lit side
// walls down to z = -0.2, batched once per level by texture and transparency,
// and the level objects as animated models.
#include <map>
#include <vector>

#include "fastlightning.h"
#include "frustum.h"
#include "smartptr.h"
#include "texture.h"
#include "vector3.h"

class QuibLevel;
class QuibPolygon;

// Batch key: opaque batches (larger alpha) first, then by texture.
struct RenderState {
    int texture = 0;     // 0..12
    float alpha = 1.0f;  // 1.0 (attachable) or 0.35
    bool operator<(const RenderState& o) const {
        if (alpha != o.alpha) return alpha > o.alpha;
        return texture < o.texture;
    }
};

struct FrontPt {
    float x, y, z, s, t;
};

struct SidePt {
    float x, y, z, r, g, b, a, s, t;
};

// One batch: front triangles and side-wall quad strips.
struct Geometry {
    std::vector<FrontPt> front;
    std::vector<SidePt> sides;
    std::vector<int> stripLengths;  // vertex count of each quad strip in sides
    Qor::Vector3 boxCentre;         // culling box
    Qor::Vector3 boxHalf;
};

// The batches and the one being filled, as the tessellator's callbacks see them.
struct TessellatedLevel {
    std::map<RenderState, Geometry> batches;
    Geometry* current = nullptr;
};

class LevelRenderer {
public:
    static constexpr int TEXTURE_COUNT = 13;
    // The depth of the rock's face and of the back of its walls: the level's
    // slab, in front of and behind its plane z = 0.
    static constexpr float WALL_FRONT = 0.1f;
    static constexpr float WALL_BACK = -0.2f;
    // "media/textures/poly00.jpg" .. "poly12.jpg" for k = 0 .. TEXTURE_COUNT - 1.
    static std::string textureName(int k);

    LevelRenderer();

    // Fetches the 13 polygon textures "media/textures/poly00.jpg" .. "poly12.jpg".
    void loadTextures();
    // Rebuilds every batch for the level; call again after the level changed.
    void setLevel(const QuibLevel* level);
    // The game's view; nothing without a level or a frustum.
    void draw(Qor::Frustum* frustum);
    // The editor's view: outlines coloured by "Can attach", every object.
    void drawEditorStyle(Qor::Frustum* frustum);
    void drawObjects(bool editorStyle);
    // One object type's model at the current model-view transform.
    static void drawObjectModel(int type, float phase, bool coinsRemain);

    const QuibLevel* level = nullptr;  // not owned
    TessellatedLevel tessellated;
    std::vector<Qor::SmartPtr<Qor::Texture>> textures;
    Qor::Frustum* frustum = nullptr;  // not owned
    float animTime = 0;               // seconds; the owner advances it before each draw

    static float textureScale;                    // level units to texture coordinates
    static Qor::Vector3 lightDir;                 // light of the side walls, normalised by the constructor
    static FastLightning ultralong_lightning[4];  // the Extender Beam's arcs

private:
    void tessellate();
    void buildWalls(const QuibPolygon& polygon);
};
