#pragma once
// Endless scenery: one tile repeated over a 5x5 grid that follows the camera.
#include "frustum.h"
#include "vector2.h"
#include "vector3.h"

class RepeatablePatch {
public:
    RepeatablePatch(const Qor::Vector3& size, float z);
    virtual ~RepeatablePatch() {}

    virtual void update(float dt);
    virtual void drawPatch(const Qor::Vector3& centre, const Qor::Frustum& frustum);

    // Re-centres the grid on the camera and draws the tiles the frustum may see.
    void draw(const Qor::Vector2<float>& camera, const Qor::Frustum& frustum);
    // Moves the grid by whole tiles until the camera lies within half a tile of
    // its middle. Axes with a non-finite value or a tile size that is not
    // positive are left alone.
    void recentre(const Qor::Vector2<float>& camera);

    Qor::Vector3 size;           // tile size (z: depth of the tile's box)
    float z;                     // depth of the tile plane
    Qor::Vector2<float> offset;  // centre of the middle tile
};
