/*
 * Joins the one-line editing of TextEnterBase to the menus' font and the device's key presses. The
 * base gets its limits and allowed characters once, at construction; each update runs the base's
 * step before this frame's keys are typed, and draw shows the text the base then gives.
 */
#include "playernametextenter.h"

#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "input.h"
#include "keybindings.h"
#include "matrix4.h"
#include "renderer.h"
#include "typedkeys.h"

const char* const PlayerNameTextEnter::ALLOWED_CHARS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ ";

PlayerNameTextEnter::PlayerNameTextEnter() : TextEnterBase(MAX_LENGTH, MAX_WIDTH) {
    allowedChars = ALLOWED_CHARS;
}

float PlayerNameTextEnter::advance(const std::string& text) {
    return frontend::advance(frontend::basicFont(), text);
}

void PlayerNameTextEnter::update(float dt) {
    TextEnterBase::update(dt);
    typeFramePresses(*Qor::globalDevice()->input, *this);
}

void PlayerNameTextEnter::draw(const Qor::Vector2<float>& pos) {
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(pos.x, pos.y, 0)));
    // Width is measured without this scaling, so a text at the limit of 230 units covers 345 on
    // the virtual screen.
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(1.5f, 1.5f, 1)));
    renderShadowFont(frontend::basicFont(), getRenderText(), Qor::Vector2<float>(2, -2),
                     Qor::Vector3(0, 0, 0));
    renderer->popMatrix(Qor::MODELVIEW);
}
