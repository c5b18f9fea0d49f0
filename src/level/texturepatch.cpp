/*
 * Draws one textured rectangle per call, centred on the position passed in.
 */
#include "texturepatch.h"

#include <GL/gl.h>

#include "draw2d.h"

TexturePatch::TexturePatch(const Qor::Vector2<float>& size, float z, Qor::SmartPtr<Qor::Texture> texture_)
    : RepeatablePatch(Qor::Vector3(size.x, size.y, 0), z), texture(texture_) {}

void TexturePatch::drawPatch(const Qor::Vector3& centre, const Qor::Frustum&) {
    if (texture) texture->bind();
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    // Corners are relative to the translated origin: a 4 by 2 tile spans -2..2 and -1..1.
    drawRectangle(Qor::Vector2<float>(-size.x / 2, -size.y / 2), Qor::Vector2<float>(size.x / 2, size.y / 2));
    glPopMatrix();
}
