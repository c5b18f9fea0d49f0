/*
 * A one-line text field that collects the frame's typed keys, reports Return to its caller and
 * draws its text at its position.
 */
#include "mainmenutextenter.h"

#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "input.h"
#include "keybindings.h"
#include "matrix4.h"
#include "renderer.h"
#include "typedkeys.h"

const std::string BRIMEL_ALLOWED_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-";

MainMenuTextEnter::MainMenuTextEnter(const Qor::Vector2<float>& position)
    : TextEnterBase(MAX_LENGTH, 1000000), position(position) {}

int MainMenuTextEnter::update(float dt) {
    TextEnterBase::update(dt);
    Qor::Input* in = Qor::globalDevice()->input;
    // What was typed before a Return of this frame belongs to the text it submits.
    typeFramePresses(*in, *this);
    return in->keyPressed(KEY_RETURN) ? 1 : 0;
}

std::string MainMenuTextEnter::displayText() const {
    // The stars and the caret exist only in this copy, so the stored text stays as typed: "abc"
    // masked with the caret on gives "***_".
    std::string shown = masked ? std::string(text.size(), '*') : text;
    if (caretVisible) shown += "_";
    return shown;
}

void MainMenuTextEnter::draw() {
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(position.x, position.y, 0)));
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(textScale, textScale, 1)));
    // Without a font nothing is drawn, yet the matrix pushed above is still popped, so the stack
    // stays balanced for whoever draws next.
    if (Qor::BitmapFont* font = frontend::basicFont())
        renderShadowFont(font, displayText(), Qor::Vector2<float>(2, -2), Qor::Vector3(0, 0, 0));
    renderer->popMatrix(Qor::MODELVIEW);
}
