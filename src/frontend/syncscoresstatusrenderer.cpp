/*
 * Shows the progress of a score server job in a fading popup, with an optional text field and a
 * turning propeller. The job's state lives in the shared g_syncScoresStatus: the popup reads it
 * every frame and writes back the wish to cancel. draw first calls advance, which handles Escape
 * and the fades, and returns true once the popup has faded out after the job's end. Callers
 * collect typed text separately through getText.
 */
#include "syncscoresstatusrenderer.h"

#include <GL/gl.h>

#include <algorithm>

#include "basicmodel.h"
#include "device.h"
#include "draw2d.h"
#include "frontendsound.h"
#include "frontendtextures.h"
#include "geomhelpers.h"
#include "input.h"
#include "keybindings.h"
#include "matrix4.h"
#include "renderer.h"
#include "resourcelist.h"
#include "shipmenu.h"
#include "syncscoresstatus.h"

// Shared by all popups, so the propeller goes on from its last angle when another one opens.
float SyncScoresStatusRenderer::rot = 0;

SyncScoresStatusRenderer::SyncScoresStatusRenderer() : textEntry(Qor::Vector2<float>(0, 0)) {
    textEntry.allowedChars = BRIMEL_ALLOWED_CHARS;
    boxTexture = frontend::texture("media/textures/tutorialtextbox.png");
    cancelHint.addText("Press ");
    cancelHint.addImage(frontend::texture("media/textures/Replay Menu/Esc.png"), 24, 22);
    cancelHint.addText(" to cancel.");
    closeHint.addText("Press ");
    closeHint.addImage(frontend::texture("media/textures/Replay Menu/Esc.png"), 24, 22);
    closeHint.addText(" to close.");
    alpha = 0;
    showTextEntry = false;
    textEntryShare = 0;
}

// The eased share lets the box grow smoothly to make room for the entry row.
float SyncScoresStatusRenderer::boxHeight() const {
    return BOX_HEIGHT + ENTRY_ROW_HEIGHT * Qor::sineAcceleratedPosition(0, 1, textEntryShare);
}

bool SyncScoresStatusRenderer::advance(float dt) {
    // Escape just records the wish: the popup stays until the job reports done, so it cannot close
    // over a running job.
    if (Qor::globalDevice()->input->keyPressed(KEY_ESCAPE)) g_syncScoresStatus.cancelled = true;
    // A failed job stays up, showing its error, until the player cancels.
    const bool closing =
        g_syncScoresStatus.done && (!g_syncScoresStatus.error || g_syncScoresStatus.cancelled);
    if (closing) {
        alpha -= FADE_SPEED * dt;
        if (alpha < 0) {
            // Back to exactly 0, so that the next showing fades in from nothing.
            alpha = 0;
            return true;
        }
    } else {
        alpha = std::min(1.0f, alpha + FADE_SPEED * dt);
    }
    if (showTextEntry) textEntryShare = std::min(1.0f, textEntryShare + 8 * dt);
    else textEntryShare = std::max(0.0f, textEntryShare - 8 * dt);
    // The propeller turns only while the job runs (a cancel pending included).
    if (!g_syncScoresStatus.done && !g_syncScoresStatus.error && !showTextEntry) {
        rot -= 100 * dt;
        // Keeps the angle within one turn: a step from 0.5 to -1.1 becomes 358.9.
        if (rot < 0) rot += 360;
    }
    return false;
}

SyncScoresStatusRenderer::HintRow SyncScoresStatusRenderer::hintRow() const {
    // Tested first, so a pending cancel wins over both Escape hints, even when the job is already
    // done.
    if (g_syncScoresStatus.cancelled) return HINT_CANCELLING;
    // Once the worker has ended there is nothing to cancel: Escape closes.
    return g_syncScoresStatus.done ? HINT_CLOSE : HINT_CANCEL;
}

bool SyncScoresStatusRenderer::draw(const std::string& title, float dt) {
    // On the closing frame nothing is drawn any more.
    if (advance(dt)) return true;

    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    Qor::BitmapFont* font = frontend::basicFont();
    const float w = device->fakeWidth;
    const Qor::Vector2<float> shadow(2, -2);

    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, alpha);
    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(-2 * alpha, 2 * alpha - 2, 0)));
    frontend::bind(boxTexture);
    const float h = boxHeight();
    // The box is centred on y 360 and grows both ways, so the status lines hang from its top and
    // the entry field stands on its bottom.
    const float left = w / 2 - BOX_WIDTH / 2, bottom = 360 - h / 2;
    const float right = left + BOX_WIDTH, top = bottom + h;
    drawRectangle(Qor::Vector2<float>(left, bottom), Qor::Vector2<float>(right, top));

    if (font) {
        // The tip box's heading colour: pure red is too dark for the thin
        // letters on the dark glass.
        glColor4f(MENU_RED.x, MENU_RED.y, MENU_RED.z, alpha);
        renderShadowFont(font, title, shadow, Qor::Vector3(w / 2 - font->advance(title) / 2, top - 50, 0));
        glColor4f(1, 1, 1, alpha);
        renderShadowFont(font, g_syncScoresStatus.getStatus(), shadow, Qor::Vector3(left + 40, top - 90, 0));
        const HintRow hint = hintRow();
        if (hint == HINT_CANCELLING)
            renderShadowFont(font, "Cancelling...", shadow, Qor::Vector3(left + 40, top - 160, 0));
        else
            (hint == HINT_CLOSE ? closeHint : cancelHint).draw(Qor::Vector2<float>(left + 40, top - 160), 1);
        // The field takes keys and shows only when the row is fully open, an eighth of a second
        // after it was asked for. When showTextEntry goes off, the share drops below 1 and input
        // stops at once.
        if (textEntryShare >= 1) {
            textEntry.update(dt);
            // Moves the label and the field down together; the pop below undoes this along with
            // the box's own shift.
            renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(0, -50, 0)));
            glColor4f(1, 1, 1, 1);
            renderShadowFont(font, textEntryLabel, shadow, Qor::Vector3(left + 40, top - 135, 0));
            textEntry.position = Qor::Vector2<float>(left + 40, bottom + 70);
            textEntry.draw();
        }
    }
    renderer->popMatrix(Qor::MODELVIEW);

    if (ResourceList* r = globalResources()) {
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(right - 34, top - 30, 0)));
        renderer->multMatrix(Qor::MODELVIEW,
                             Qor::Matrix4::makeEulerRotation(Qor::Vector3(0, 0, rot * Qor::PI / 180)));
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(200, 200, 200)));
        // The model belongs to the global resources, so its opacity is put back to 1 for its other
        // users.
        r->propellerModel.alpha = alpha;
        r->propellerModel.draw();
        r->propellerModel.alpha = 1;
        renderer->popMatrix(Qor::MODELVIEW);
    }
    return false;
}

// An empty result means nothing was confirmed this frame, since Return on an empty field is
// ignored. The text stays in the field afterwards.
std::string SyncScoresStatusRenderer::getText() {
    if (Qor::globalDevice()->input->keyPressed(KEY_RETURN) && !textEntry.text.empty()) {
        frontendMenuSound(1, 1.0f);
        return textEntry.text;
    }
    return std::string();
}
