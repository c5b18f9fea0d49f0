// What the play-game menu shows: title, the two mode icons, the tier page with
// its best times and tier boxes, and the saved-run panel.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "device.h"
#include "difficultybox.h"
#include "draw2d.h"
#include "frontendtextures.h"
#include "geomhelpers.h"
#include "maingame.h"
#include "matrix4.h"
#include "menubackground.h"
#include "playgamemenu.h"
#include "profilemanager.h"
#include "renderer.h"
#include "resourcelist.h"
#include "utils.h"

namespace {

const float SCREEN_HEIGHT = 767;
// Sets the text scale of the best-times panel: ten of these letters fill 180 units.
const char* const TEN_WIDE = "WWWWWWWWWW";
// The highlighted mode label pulses between this opacity and full white: at
// its faintest it still reads on the dark foot of its card.
const float LABEL_PULSE_FLOOR = 0.6f;

Qor::Renderer* renderer() { return Qor::globalDevice()->renderer; }

void push() { renderer()->pushMatrix(Qor::MODELVIEW); }
void pop() { renderer()->popMatrix(Qor::MODELVIEW); }
// Changes the current matrix in place, so callers wrap it in push and pop.
void translate(float x, float y) {
    renderer()->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeTranslation(Qor::Vector3(x, y, 0)));
}
void scale(float x, float y) { renderer()->multMatrix(Qor::MODELVIEW, Qor::Matrix4::makeScale(Qor::Vector3(x, y, 1))); }

// The icon rectangle (-170, -110) to (170, 110) around a centre, scaled.
void drawIcon(const Qor::SmartPtr<Qor::Texture>& tex, float x, float y, float s) {
    frontend::bind(tex);
    push();
    translate(x, y);
    // Scaling after the move keeps the centre fixed, because the rectangle lies evenly around the
    // origin.
    scale(s, s);
    drawRectangle(Qor::Vector2<float>(-170, -110), Qor::Vector2<float>(170, 110));
    pop();
}

// Text drawn at `x` in the current frame, squeezed horizontally to `maxWidth`
// when it is wider (its colour codes do not count).
void drawSqueezed(Qor::BitmapFont* font, const std::string& text, float x, float y, float maxWidth,
                  const Qor::Vector2<float>& shadow, bool colored) {
    const float width = frontend::advance(font, Qor::BitmapFont::removeColorStrings(text));
    push();
    translate(x, y);
    // A text 400 wide with room for 300 is scaled by 0.75 across, and its height stays the same.
    if (width > maxWidth && width > 0) scale(maxWidth / width, 1);
    if (colored) renderShadowFontColored(font, text, shadow, Qor::Vector3(0, 0, 0));
    else renderShadowFont(font, text, shadow, Qor::Vector3(0, 0, 0));
    pop();
}

}  // namespace

// Scores and timers are brought up to date first, so everything below shows this frame's tier and
// positions. The saved-run panel comes last, to lie over both pages.
void PlayGameMenu::draw(float dt) {
    recalcDisplayScores(false);
    advance(dt);
    const float w = Qor::globalDevice()->fakeWidth;

    glColor4f(1, 1, 1, 1);
    drawMenuBackdrop(backgroundTexture, sunFlareTexture, dt);

    if ((state != MODE_PAGE || pageSlide != 0) && startTimer != 0) {
        glDisable(GL_TEXTURE_2D);
        // The shade reaches its full 0.3 at timer 0.5; at 0.25 it is 0.15. Drawn right after the
        // backdrop, it darkens that and leaves the title and boxes bright.
        glColor4f(0, 0, 0, 0.3f * std::min(2 * startTimer, 1.0f));
        drawRectangle(Qor::Vector2<float>(0, 0), Qor::Vector2<float>(w, SCREEN_HEIGHT));
        glEnable(GL_TEXTURE_2D);
    }

    if (Qor::BitmapFont* caps = frontend::allcapsFont()) {
        glColor4f(1, 0, 0, 1);
        renderCenteredShadowFont(caps, state == MODE_PAGE ? "PLAY GAME" : "MAIN GAME", Qor::Vector2<float>(5, -5),
                                 Qor::Vector3(w / 2, 620, 0), 0.75f);
    }

    // During a slide both conditions hold and both pages are drawn; at either end just one is.
    if (pageSlide < 1) drawModePage();
    if (!(state == MODE_PAGE && pageSlide == 0)) drawTierPage();
    drawSavedGamePanel();

    glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
}

void PlayGameMenu::drawModePage() {
    const float w = Qor::globalDevice()->fakeWidth;
    // Slides the icons down by up to 1000 units, more than the screen height, so they are gone
    // before the page stops being drawn. The cast keeps them on whole units.
    const float yOff = (float)(int)Qor::sineAcceleratedPosition(0, 1000, pageSlide);
    struct Mode {
        const Qor::SmartPtr<Qor::Texture>* icon;
        float x, s;
        Qor::Vector2<float> labelMove, labelScale;
        const char* label;
        bool highlighted;
        Qor::Vector3 color;
    };
    const Mode modes[2] = {
        {&mainGameIcon, w / 2 - 222, mainGameIconScale, {-140, -48}, {0.43f, 0.55f}, "MAIN GAME", !levelSelectChosen,
         Qor::Vector3(0.1f, 0.7f, 0.1f)},
        {&levelSelectIcon, w / 2 + 218, levelSelectIconScale, {-143, -48}, {0.33f, 0.55f}, "LEVEL SELECT",
         levelSelectChosen, Qor::Vector3(202 / 255.0f, 31 / 255.0f, 249 / 255.0f)},
    };
    Qor::BitmapFont* caps = frontend::allcapsFont();
    // A pulse of 0 gives 0.6, 0.5 gives 0.8 and 1 gives full opacity.
    const float litAlpha = LABEL_PULSE_FLOOR + (1 - LABEL_PULSE_FLOOR) * pulse;
    for (const Mode& m : modes) {
        glColor4f(0, 0, 0, 0.6f);
        // The drop shadow is the same icon in translucent black, 15 to the right and 10 lower. It
        // grows by 60% of the icon's growth: at scale 1.2 the shadow has 1.12.
        drawIcon(*m.icon, m.x + 15, 390 - yOff, 1 + (m.s - 1) * 0.6f);
        glColor4f(1, 1, 1, 1);
        drawIcon(*m.icon, m.x, 400 - yOff, m.s);
        if (!caps) continue;
        if (m.highlighted) glColor4f(1, 1, 1, litAlpha);
        else glColor4f(m.color.x, m.color.y, m.color.z, 1);
        push();
        // The label's offset and scale are applied inside the icon's, so the label grows and moves
        // with its card. At icon scale 1.2 an offset of -140 becomes -168.
        translate(m.x, 400 - yOff);
        scale(m.s, m.s);
        translate(m.labelMove.x, m.labelMove.y);
        scale(m.labelScale.x, m.labelScale.y);
        renderShadowFont(caps, m.label, Qor::Vector2<float>(5, -5), Qor::Vector3(0, 0, 0));
        pop();
    }
}

void PlayGameMenu::drawTierPage() {
    // Until 0.3 the page is parked far out; the rest of the slide is stretched to 0..1 to bring it
    // in from 650. That start is still out of sight: the lowest row, at y 195 with three rows,
    // begins at 845 on a screen 767 high.
    const float off =
        pageSlide <= 0.3f ? 1000.0f : (float)(int)Qor::sineAcceleratedPosition(650, 0, (pageSlide - 0.3f) / 0.7f);
    drawBestTimes(off);
    drawTierBoxes(off);
}

void PlayGameMenu::drawBestTimes(float off) {
    glColor4f(1, 1, 1, 1);
    frontend::bind(scoreTexture);
    // The panel travels half as far as its text, which uses the whole offset; both come to rest
    // together when it reaches 0.
    drawRectangle(Qor::Vector2<float>(-off / 2, 12), Qor::Vector2<float>(200 - off / 2, 757));
    Qor::BitmapFont* font = frontend::allcapsSmallFont();
    if (!font) return;
    glColor4f(1, 0.85f, 0.2f, 1);
    renderCenteredShadowFont(font, "Best Times", Qor::Vector2<float>(5, -5), Qor::Vector3(100 - off, 722, 0), 0.45f);

    const float tenWide = frontend::advance(font, TEN_WIDE);
    // Guards the division below against a font that measures nothing.
    if (tenWide <= 0) return;
    const float s = 180 / tenWide;
    const float L = frontend::lineHeight(font);
    const Qor::Vector2<float> shadow(5, -5);
    if (displayScores.empty()) {
        push();
        translate(8 - off, 675);
        scale(s, s);
        glColor4f(1, 1, 1, 1);
        renderShadowFont(font, "No Times", shadow, Qor::Vector3(0, 0, 0));
        pop();
    }
    for (size_t i = 0; i < displayScores.size(); ++i) {
        push();
        // At 70 units a row, the tenth and last row lands at y 45, still on the panel.
        translate(8 - off, 675 - 70.0f * i);
        scale(s, s);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%d. ", (int)i + 1);
        glColor4f(0.1f, 1, 0.1f, 1);
        renderShadowFont(font, prefix, shadow, Qor::Vector3(0, 0, 0));
        glColor4f(1, 1, 1, 1);
        renderShadowFont(font, displayScores[i].timeText, shadow, Qor::Vector3(font->advance(prefix), 0, 0));
        // This runs inside the scaled frame, so 4 / s is an indent of 4 screen units and tenWide
        // is a width of 180. The negative y puts the name under its time.
        drawSqueezed(font, displayScores[i].nameText, 4 / s, -(L * s + 15), tenWide, shadow, true);
        pop();
    }
}

void PlayGameMenu::drawTierBoxes(float off) {
    const float w = Qor::globalDevice()->fakeWidth;
    // One row for tier 0 alone, two up to tier 2, three from tier 3 on. With maxDifficulty 4 the
    // rows hold 1, 2 and 2 boxes; counts worked out for rows that do not exist are not read. The
    // Up and Down keys in update rely on this layout.
    const int rows = 1 + (maxDifficulty > 0 ? 1 : 0) + (maxDifficulty >= 3 ? 1 : 0);
    const int perRow[3] = {1, maxDifficulty == 1 ? 1 : 2, maxDifficulty - 2};
    const float t = std::min(2 * startTimer, 1.0f);
    // The boxes not chosen are gone once the timer reaches a third.
    const float fade = std::max(0.0f, 1 - 3 * startTimer);
    // Exactly 0.5 lies outside these windows, so the chosen box does not flash while advance holds
    // the timer there for the saved-run question.
    const bool flashTime = (startTimer > 0 && startTimer < 0.3f) || (startTimer > 0.5f && startTimer < 0.6f) ||
                           (startTimer > 0.7f && startTimer < 0.8f) || startTimer > 0.9f;
    int tier = 0;
    for (int row = 0; row < rows; ++row) {
        const int count = perRow[row];
        // Keeps the rows evenly around y 365 whatever their number: three rows stand at 535, 365
        // and 195, a single one at 365.
        const float y = 85.0f * rows + 280 - 170.0f * row;
        // Centres each row on the same vertical line: one box is placed at w / 2 + 30, two at w /
        // 2 - 85 and w / 2 + 145.
        const float firstX = (float)(int)(w / 2 + 130 - (115.0f * count - 15));
        for (int k = 0; k < count && tier <= maxDifficulty; ++k, ++tier) {
            const float x = firstX + 230.0f * k;
            const bool chosen = tier == chosenDifficulty;
            Qor::Vector2<float> at(x, y + off);
            // The chosen box glides to the middle of the screen during the first half of the
            // timer, and back again when Escape makes the timer fall.
            if (chosen)
                at = Qor::Vector2<float>(Qor::sineAcceleratedPosition(x, w / 2, t),
                                         Qor::sineAcceleratedPosition(y + off, 384, t));
            bool flashing = chosen && flashTime;
            if (tier == 5 && startTimer > 0.1f) flashing = !flashing;
            drawDifficultyBox(at, Qor::Vector2<float>(200, 130) * boxScale[tier], tier, chosen && startTimer == 0,
                              flashing ? 2 : 0, chosen ? 1.0f : fade);
        }
    }
    glEnable(GL_TEXTURE_2D);
}

void PlayGameMenu::drawSavedGamePanel() {
    if (!((hasSavedGame && startTimer >= 0.3f) || panelFade > 0)) return;
    ResourceList* r = globalResources();
    if (!r || chosenDifficulty < 0 || chosenDifficulty > 5) return;
    const float cx = Qor::globalDevice()->fakeWidth / 2;
    // Opening follows the timer from 0.3 to 0.5, closing follows panelFade from 0.2 to 0. Both
    // spans map to 0..1, so the change from one to the other shows no jump; a timer of 0.4 gives
    // 0.5.
    const float p = hasSavedGame ? (startTimer - 0.3f) / 0.2f : panelFade / 0.2f;
    const float alpha = Qor::sineAcceleratedPosition(0, 1, p);
    const float shift = 3 * Qor::sineAcceleratedPosition(1, 0, p);
    const MainGameSave& saved = r->profileManager.getCurrentProfile().saves[chosenDifficulty];

    // The saved index counts within one tier's play order, so the tier has to be set before the
    // name is looked up.
    tierOrder.setDifficultyLevel(chosenDifficulty);
    const std::string levelName = tierOrder.getMapName(saved.levelIndex);

    push();
    translate(shift, -shift);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, alpha);
    frontend::bind(textBoxTexture);
    drawRectangle(Qor::Vector2<float>(cx - 200, 199), Qor::Vector2<float>(cx + 200, 569));

    if (Qor::BitmapFont* font = frontend::basicFont()) {
        const float L = frontend::lineHeight(font);
        glColor4f(1, 0.85f, 0.2f, alpha);
        // The baseline of the current line, moved down by the font's line height. With a height of
        // 20 the lines stand at 514, 486, 462, 438 and 414, and the menu at 386.
        float y = 514;
        renderCenteredShadowFont(font, "Saved Game", Qor::Vector2<float>(3, -3), Qor::Vector3(cx, y, 0), 1.4f);
        glColor4f(1, 1, 1, alpha);
        const Qor::Vector2<float> shadow(2, -2);
        y -= 1.4f * L;
        const float labelWidth = font->advance("Level: ");
        renderShadowFont(font, "Level: ", shadow, Qor::Vector3(cx - 180, y, 0));
        // The room left for the name ends at cx + 194, just inside the box edge at cx + 200,
        // however wide the label is.
        drawSqueezed(font, levelName, cx - 180 + labelWidth, y, 374 - labelWidth, shadow, false);
        char line[64];
        y -= 4 + L;
        std::snprintf(line, sizeof line, "Time Used: %s", timeStr(saved.timeUsed).c_str());
        renderShadowFont(font, line, shadow, Qor::Vector3(cx - 180, y, 0));
        y -= 4 + L;
        std::snprintf(line, sizeof line, "Lives Remaining: %d", saved.lives);
        renderShadowFont(font, line, shadow, Qor::Vector3(cx - 180, y, 0));
        y -= 4 + L;
        std::snprintf(line, sizeof line, "Continues Used: %d", saved.continuesUsed);
        renderShadowFont(font, line, shadow, Qor::Vector3(cx - 180, y, 0));
        // Low enough that the cursor ship keeps off the last line.
        y -= L + 8;
        // The rows fade with the panel. They are drawn during the fades too, but advance takes
        // input for them just while the question is open.
        continueMenu.alpha = alpha;
        continueMenu.draw(Qor::Vector2<float>(cx - 50, y));
    }
    pop();
}
