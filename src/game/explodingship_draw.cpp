// Drawing the explosion's pieces at their bodies' places.
#include "device.h"
#include "explodingship.h"
#include "matrix4.h"
#include "renderer.h"

void ExplodingShip::draw() {
    Qor::Device* device = Qor::globalDevice();
    // Does nothing without a renderer, so a headless run may call it.
    if (!device || !device->renderer) return;
    Qor::Renderer* renderer = device->renderer;
    for (ShipPiece& piece : pieces) {
        const dReal* p = dBodyGetPosition(piece.body);
        const dReal* r = dBodyGetRotation(piece.body);
        Qor::Matrix4 m = Qor::Matrix4::makeIdentity();
        // ODE keeps the rotation as rows of four with the fourth value unused; that column takes
        // the position instead, so m[3], m[7] and m[11] hold x, y and z.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) m.m[4 * row + col] = static_cast<float>(r[4 * row + col]);
            m.m[4 * row + 3] = static_cast<float>(p[row]);
        }
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW, m);
        if (piece.model) piece.model->drawFromCard();
        renderer->popMatrix(Qor::MODELVIEW);
    }
}
