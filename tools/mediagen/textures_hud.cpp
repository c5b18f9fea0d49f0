// Health gauge, panels and the key-cap pictures of the help lines.
#include <cmath>

#include "recipes.h"
#include "textmask.h"

namespace {

Canvas healthFrame() {
    const int W = 64, H = 256;
    Canvas c(W, H, Rgba(1, 1, 1, 0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float outer = sdRoundRect(fx, fy, 32, 128, 27, 125, 18);
            float inner = sdRoundRect(fx, fy, 32, 128, 19, 101, 10);
            float cover = clamp01(0.5f - outer);
            if (cover <= 0) continue;
            float metalShade = 0.55f + 0.4f * std::cos((fx - 24) / 40 * 3.14159f);
            Rgba metal = scaleRgb(Rgba(0.62f, 0.68f, 0.76f), metalShade);
            // The glass window the bars show through (12.5 % .. 87.5 % of the height).
            float glass = clamp01(0.5f - inner);
            Rgba win(0.05f, 0.08f, 0.12f, 0.35f);
            Rgba p = mix(metal, win, glass);
            // A dark groove around the window.
            float groove = std::exp(-inner * inner * 0.25f) * 0.7f;
            p = scaleRgb(p, 1 - groove * (1 - glass));
            p.a *= cover;
            c.at(x, y) = p;
        }
    // Tick marks every quarter beside the window.
    for (int k = 1; k < 4; ++k) {
        int ty = 27 + k * 202 / 4;
        for (int x = 50; x < 57; ++x)
            for (int y = ty - 1; y <= ty; ++y) c.blend(x, y, Rgba(0.15f, 0.18f, 0.22f), 0.9f);
    }
    // Bolts on the caps.
    for (int cy : {14, 242}) {
        for (int y = cy - 5; y <= cy + 5; ++y)
            for (int x = 27; x <= 37; ++x) {
                float d = std::hypot(x + 0.5f - 32, y + 0.5f - cy);
                float sh = 1.0f + (32 - x + cy - y) * 0.04f;
                c.blend(x, y, scaleRgb(Rgba(0.75f, 0.78f, 0.82f), sh), clamp01(4.5f - d));
            }
    }
    return c;
}

Canvas healthFill() {  // red energy rising through the gauge, tiles vertically
    const int W = 64, H = 64;
    return shade(W, H, [](float u, float v) {
        // The bar is drawn over the whole gauge: only the glass window (x 13..51
        // of 64) is filled, so the metal rim stays visible.
        float across = std::sin(clamp01((u - 0.2f) / 0.6f) * 3.14159f);
        float inWindow = smoothstep(0.18f, 0.23f, u) * (1 - smoothstep(0.77f, 0.82f, u));
        float n = tileFbm2(u, v, 2, 2, 4, 191) * 0.5f + 0.5f;
        float bubbles = 0;
        for (int i = 0; i < 7; ++i) {
            float bx = hashf(i, 0, 192) * 0.4f + 0.3f, by = hashf(i, 1, 192);
            float r = 0.04f + 0.05f * hashf(i, 2, 192);
            for (int k = -1; k <= 1; ++k) {
                float d = std::hypot((u - bx) * 1.0f, v - by - k);
                bubbles += std::exp(-std::pow((d - r) / 0.012f, 2.0f)) * 0.7f;
            }
        }
        Rgba c = mix(Rgba(0.55f, 0.02f, 0.05f), Rgba(1.0f, 0.30f, 0.25f), n * 0.6f + across * 0.4f);
        float hi = std::exp(-std::pow((u - 0.35f) / 0.05f, 2.0f)) * 0.35f;
        return Rgba(c.r + bubbles + hi, c.g + bubbles * 0.8f + hi, c.b + bubbles * 0.8f + hi,
                    (0.6f + 0.4f * across) * inWindow);
    });
}

Canvas megaFill() {  // grey shimmer over the red bar, stored as grey + alpha
    return shade(64, 64, [](float u, float v) {
        float stripe = std::sin((u + v * 2) * 6.2831853f * 2) * 0.5f + 0.5f;
        float n = tileFbm(u, v, 2, 3, 201) * 0.5f + 0.5f;
        float across = std::sin(clamp01((u - 0.2f) / 0.6f) * 3.14159f);
        float inWindow = smoothstep(0.18f, 0.23f, u) * (1 - smoothstep(0.77f, 0.82f, u));
        float g = 0.75f + 0.25f * stripe;
        return Rgba(g, g, g, clamp01((0.35f + 0.45f * stripe * n) * (0.5f + 0.5f * across)) * inWindow);
    });
}

// A plain panel with a border; it is stretched to many shapes, so the border is
// thin and the corners small. Text is drawn 5 units in from a box's edge, so the
// border keeps to the outer 2 texels.
Canvas panel(const Rgba& fillTop, const Rgba& fillBottom, const Rgba& border, float fillAlpha, float sheen = 0.12f) {
    const int S = 256;
    Canvas c(S, S, Rgba(1, 1, 1, 0));
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float d = sdRoundRect(fx, fy, 128, 128, 127, 127, 10);
            float cover = clamp01(0.5f - d);
            if (cover <= 0) continue;
            Rgba fill = mix(fillTop, fillBottom, fy / S);
            fill.a = fillAlpha;
            float ring = clamp01(1.0f - std::fabs(d + 1.0f));
            Rgba p = mix(fill, border, ring);
            float lift = clamp01(1 - fy / 50) * sheen * (1 - ring);
            p.r += lift, p.g += lift, p.b += lift;
            p.a *= cover;
            c.at(x, y) = p;
        }
    return c;
}

// One key cap drawn at `units` (the drawn size in screen units, 3.2 px per
// unit), then fitted into a power-of-two picture.
Canvas keyCap(const std::string& label, float wUnits, float hUnits, int outW, int outH, float labelScale) {
    const float ppu = 3.2f;
    int W = (int)std::lround(wUnits * ppu), H = (int)std::lround(hUnits * ppu);
    Canvas c(W, H, Rgba(1, 1, 1, 0));
    float r = 10;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float body = sdRoundRect(fx, fy, W / 2.0f, H / 2.0f, W / 2.0f - 1.5f, H / 2.0f - 1.5f, r);
            float top = sdRoundRect(fx, fy, W / 2.0f, H / 2.0f - 4, W / 2.0f - 7, H / 2.0f - 9, r - 4);
            float cover = clamp01(0.5f - body);
            if (cover <= 0) continue;
            Rgba side = mix(Rgba(0.62f, 0.64f, 0.68f), Rgba(0.38f, 0.40f, 0.45f), fy / H);
            Rgba face = mix(Rgba(0.98f, 0.98f, 0.99f), Rgba(0.80f, 0.82f, 0.86f), fy / H);
            Rgba p = mix(side, face, clamp01(0.5f - top));
            float edgeLine = clamp01(1.0f - std::fabs(body + 0.8f));
            p = scaleRgb(p, 1 - 0.45f * edgeLine);
            p.a = cover;
            c.at(x, y) = p;
        }
    Canvas mask = textMask(label, kFontSansBold, H * 0.5f * labelScale, 1.0f, 2);
    if (mask.w > W - 14) mask = mask.resized(W - 14, mask.h);
    paintMask(c, mask, W / 2.0f, H / 2.0f - 4, Rgba(0.12f, 0.13f, 0.16f));
    return c.resized(outW, outH);
}

}  // namespace

bool makeHudTextures(const std::string& root) {
    const std::string t = "media/textures/";
    bool ok = savePng(root, t + "healthbar.png", healthFrame(), PngKind::RGBA);
    ok &= savePng(root, t + "health1.png", healthFill(), PngKind::RGBA);
    ok &= savePng(root, t + "health2.png", megaFill(), PngKind::GreyAlpha);
    // Light text is drawn on it (white, yellow, red, green): dark and opaque,
    // so stars and menus behind it do not show through the letters. Pure red
    // titles near the top reach 4.5:1 only on a ground of luminance 0.008 or
    // less (grey 22 of 255) even where the border's glow reaches in, so the top
    // is darkest and has no sheen.
    ok &= savePng(root, t + "tutorialtextbox.png",
                  panel(Rgba(0.02f, 0.02f, 0.02f), Rgba(0.035f, 0.035f, 0.035f), Rgba(0.85f, 0.85f, 0.85f, 1), 1.0f, 0.0f),
                  PngKind::GreyAlpha);
    // The level-end box, failed and completed: the tip box's dark glass, drawn
    // opaque, so that its light lines read over any level and nothing of the
    // game shows between them.
    for (const char* name : {"textbox.png", "textbox2.png"})
        ok &= savePng(root, t + name,
                      panel(Rgba(0.02f, 0.02f, 0.02f), Rgba(0.035f, 0.035f, 0.035f), Rgba(0.85f, 0.85f, 0.85f, 1),
                            1.0f, 0.0f),
                      PngKind::RGBA);
    return ok;
}

bool makeKeyTextures(const std::string& root) {
    const std::string k = "media/textures/Replay Menu/";
    struct Key {
        const char* file;
        const char* label;
        float w, h, labelScale;
        int outW, outH;
    };
    const Key keys[] = {
        {"Plus.png", "+", 20, 20, 1.3f, 64, 64},
        {"Minus.png", "\xE2\x88\x92", 20, 20, 1.3f, 64, 64},
        {"Zero.png", "0", 20, 20, 1.1f, 64, 64},
        {"Enter.png", "Enter", 40, 20, 0.95f, 128, 64},
        {"ArrowLeft.png", "\xE2\x86\x90", 20, 20, 1.2f, 64, 64},
        {"ArrowRight.png", "\xE2\x86\x92", 20, 20, 1.2f, 64, 64},
        {"ArrowUp.png", "\xE2\x86\x91", 20, 20, 1.2f, 64, 64},
        {"ArrowDown.png", "\xE2\x86\x93", 20, 20, 1.2f, 64, 64},
        {"Bracketleft.png", "[", 20, 20, 1.2f, 64, 64},
        {"Bracketright.png", "]", 20, 20, 1.2f, 64, 64},
        {"Space.png", "Space", 40, 20, 0.95f, 128, 64},
        {"Esc.png", "Esc", 24, 22, 0.9f, 64, 64},
        {"Tab.png", "Tab", 30, 20, 0.95f, 128, 64},
    };
    bool ok = true;
    for (const Key& key : keys)
        ok &= savePng(root, k + key.file, keyCap(key.label, key.w, key.h, key.outW, key.outH, key.labelScale),
                      PngKind::RGBA);
    return ok;
}
