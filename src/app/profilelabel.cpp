#include "profilelabel.h"

#include <GL/gl.h>

#include "bitmapfont.h"
#include "draw2d.h"
#include "matrix4.h"
#include "playerprofile.h"
#include "renderer.h"
#include "scoredatalock.h"

void drawProfileLabel(Qor::BitmapFont* font, Qor::Renderer* r, float virtualWidth) {
    // A copy: the login worker may grow or rename the profile list meanwhile.
    const PlayerProfile p = copyOfCurrentProfile();
    const Qor::Vector3 colour = p.online ? Qor::Vector3(1.0f, 0.9f, 0.2f) : Qor::Vector3(0.95f, 0.95f, 0.87f);
    const std::string label = "Profile: ";
    r->pushMatrix(Qor::MODELVIEW);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(virtualWidth - 10, 730, 0)));
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(0.7f, 0.7f, 1)));
    // Right-aligned: the colour code takes no room.
    const float width = font->advance(label + p.name);
    r->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(-width, 0, 0)));
    // The star's glare on the play-game screen is as light as the name.
    drawTextBacking(font, label + p.name, DARK_BACKING, DARK_BACKING_ALPHA, 5);
    glColor4f(1, 1, 1, 1);
    renderShadowFontColored(font, label + Qor::BitmapFont::colorString(colour) + p.name,
                            Qor::Vector2<float>(2, -2), Qor::Vector3(0, 0, 0));
    r->popMatrix(Qor::MODELVIEW);
}
