#pragma once
// A scenery tile showing one texture (the backdrop layers).
#include "repeatablepatch.h"
#include "smartptr.h"
#include "texture.h"

class TexturePatch : public RepeatablePatch {
public:
    TexturePatch(const Qor::Vector2<float>& size, float z, Qor::SmartPtr<Qor::Texture> texture);

    void drawPatch(const Qor::Vector3& centre, const Qor::Frustum& frustum) override;

    Qor::SmartPtr<Qor::Texture> texture;
};
