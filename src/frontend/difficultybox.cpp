/*
 * Paints a tier's box back to front: shadow, icon, then label. The label's colour comes from
 * difficultyLabelColor, which also moves the animation on, so there is no separate update step and
 * the animation stands still while nothing asks for a colour. Its state sits in namespace
 * variables that outlive a single box, and restartHighlightPulse resets only the highlight part,
 * leaving the colour cycle where it was.
 */
#include "difficultybox.h"

#include <GL/gl.h>

#include <algorithm>

#include "device.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "matrix4.h"
#include "renderer.h"

Qor::Texture* d_t[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

namespace difficultybox {
float color = 0.8f;
bool color_dir = true;
int psycho_color = 0;
float psycho_color_transition = 0;
}  // namespace difficultybox

using namespace difficultybox;

namespace {
const char* const LABELS[6] = {"TUTORIAL", "NOOB", "MEDIUM", "GOSU", "ZESTY", "PSYCHO"};
}  // namespace

const char* difficultyLabel(int tier) { return tier >= 0 && tier < 6 ? LABELS[tier] : ""; }

// Starts bright and rising: from 0.8 at 0.5 per second, the peak of 1 comes after 0.4 s of
// accumulated dt.
void restartHighlightPulse() {
    color = 0.8f;
    color_dir = true;
}

Qor::Vector3 difficultyLabelColor(int tier, bool selected, int mode, float dt) {
    // Every call advances the pulse, so it runs faster the more boxes a frame draws.
    if (color_dir) {
        color += dt * 0.5f;
        if (color >= 1) {
            color = 1;
            color_dir = false;
        }
    } else {
        color -= dt * 0.5f;
        if (color <= 0) {
            color = 0;
            color_dir = true;
        }
    }
    // Level of the channels a tier's own colour lacks: 0 gives the pure colour, 1 gives white.
    // Tier 3 at 0.8 is (0.8, 0.8, 1), a pale blue.
    const float f = mode != 0 ? 1.0f : (selected ? color : 0.0f);
    switch (tier) {
    case 0: return Qor::Vector3(1, f, 1);
    case 1: return Qor::Vector3(1, 1, f);
    case 2: return Qor::Vector3(f, 1, f);
    case 3: return Qor::Vector3(f, f, 1);
    case 4: return Qor::Vector3(1, f, f);
    default: break;
    }
    // A step takes four seconds of accumulated dt; only tier 5 gets this far.
    psycho_color_transition += dt * 0.25f;
    if (psycho_color_transition > 1) {
        psycho_color_transition = 0;
        psycho_color = (psycho_color + 1) % 3;
    }
    const float q = psycho_color_transition;
    Qor::Vector3 c;
    // Red to green, green to blue, blue to red: each step ends on the colour the next begins with,
    // so the wrap shows no jump.
    if (psycho_color == 0) c = Qor::Vector3(1 - q, q, 0);
    else if (psycho_color == 1) c = Qor::Vector3(0, 1 - q, q);
    else c = Qor::Vector3(q, 0, 1 - q);
    c = c * 0.8f;
    if (!selected && mode == 0) return Qor::Vector3(1, 1, 1);
    // Moves each channel the fraction f of its way to 1: 0.4 at f 0.5 becomes 0.7. While flashing,
    // f is 1, so a selected label is white and an unselected one keeps the cycling colour.
    if (selected) return Qor::Vector3(c.x + (1 - c.x) * f, c.y + (1 - c.y) * f, c.z + (1 - c.z) * f);
    return c;
}

void drawDifficultyBox(const Qor::Vector2<float>& position, const Qor::Vector2<float>& size, int tier,
                       bool selected, int mode, float alpha) {
    if (tier < 0 || tier > 5) return;
    Qor::Device* device = Qor::globalDevice();
    Qor::Renderer* renderer = device->renderer;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    if (d_t[tier]) d_t[tier]->bind();
    const Qor::Vector2<float> half = size * 0.5f;
    const Qor::Vector2<float> shadow = position + Qor::Vector2<float>(10, -10);
    // The shadow fades ahead of the icon: 0.6 at alpha 1, gone at 0.7 and below.
    glColor4f(0, 0, 0, std::max(0.0f, 2 * alpha - 1.4f));
    drawRectangle(shadow - half, shadow + half);
    glColor4f(1, 1, 1, alpha);
    drawRectangle(position - half, position + half);

    const Qor::Vector3 c = difficultyLabelColor(tier, selected, mode, device->frameLength);
    Qor::BitmapFont* font = frontend::allcapsFont();
    const std::string label = LABELS[tier];
    const float width = frontend::advance(font, label);
    const float L = frontend::lineHeight(font);
    // Both measures are divisors below, and they are 0 when there is no font.
    if (font && width > 0 && L > 0) {
        glColor4f(c.x, c.y, c.z, alpha);
        const Qor::Vector2<float> corner = position - half;
        renderer->pushMatrix(Qor::MODELVIEW);
        renderer->multMatrix(Qor::MODELVIEW,
                             Qor::Matrix4::makeTranslation(Qor::Vector3(corner.x, corner.y - 0.12f * L, 0)));
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(
                                                 size.x / width, size.y / L * 1.1363636f * 1.14f, 1)));
        renderer->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(0, -0.12f * L, 0)));
        renderShadowFont(font, label, Qor::Vector2<float>(3, -3), Qor::Vector3(0, 0, 0));
        renderer->popMatrix(Qor::MODELVIEW);
    }
    glColor4f(1, 1, 1, 1);
}
