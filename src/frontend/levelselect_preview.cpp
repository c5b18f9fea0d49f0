// The level browser's live preview: the selected level standing at its start
// or the selected replay playing in the browser's own game, drawn into the
// box on the right; and the refresh of preview and information panel.
#include <GL/gl.h>

#include <cinttypes>
#include <cstdio>

#include "device.h"
#include "levelselect.h"
#include "matrix4.h"
#include "qrandom.h"
#include "renderer.h"
#include "resourcelist.h"
#include "scoredatalock.h"
#include "utils.h"

namespace {

// The box's place as fractions of a 1024 x 768 frame, so it keeps its place
// in the window whatever the window's size.
const float FRAME_W = 1024;
const float FRAME_H = 768;

}  // namespace

// The members release themselves, in reverse order: help lines, download
// queue, textures, panel lines, last path, preview game, chosen path, folder
// stack, entries, status popup. No file is written.
LevelSelect::~LevelSelect() {}

void LevelSelect::loadPreviewGame() {
    previewGame.lives = 0;
    previewGame.lostLives.clear();
    replayRestartTimer = REPLAY_RESTART_DELAY;
    previewState = PREVIEW_NONE;

    const SelectItem* e = items.empty() ? nullptr : &items[getTrueIndex(selectedIndex)];
    // Only a plain file is opened; the file itself is never changed here.
    if (e && e->flags == SelectItem::FILE_ITEM) {
        const std::string ext = getExtension(removePath(e->path));
        if (ext == "quib") {
            previewGame.playLevel(e->path, true);
            previewState = PREVIEW_LEVEL;
        } else if (ext == "rep") {
            bool loaded;
            {
                // The replay's level is looked up in the score cache.
                ScoreDataLock lock;
                loaded = previewGame.playReplay(e->path);
            }
            previewState = PREVIEW_REPLAY;
            if (!loaded) {
                std::printf("CORRUPT REPLAY\n");
                previewState = PREVIEW_BAD_REPLAY;
            }
        }
        if (previewState != PREVIEW_BAD_REPLAY && previewGame.level.loadResult != 0) {
            std::printf("LEVEL NOT FOUND\n");
            previewState = PREVIEW_BAD_LEVEL;
        }
    }
    if (e && (e->flags & SelectItem::LOCKED)) previewState = PREVIEW_LOCKED;

    // The preview is silent from its first frame on.
    previewGame.soundEnabled = false;
    if (previewGame.ship) previewGame.ship->soundEnabled = false;

    previewSeed = Qor::qrand();
    previewGame.resetProps(previewSeed);
}

namespace {

void setPreviewViewPort(Qor::Renderer* renderer) {
    renderer->setViewPortAsRatio(Qor::Vector2<float>(levelBoxCorner.x / FRAME_W, levelBoxCorner.y / FRAME_H),
                                 Qor::Vector2<float>(levelBoxSize.x / FRAME_W, levelBoxSize.y / FRAME_H));
}

}  // namespace

bool LevelSelect::previewWindow(int window[4]) {
    if (previewState != PREVIEW_LEVEL && previewState != PREVIEW_REPLAY) return false;
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    setPreviewViewPort(renderer);
    glGetIntegerv(GL_VIEWPORT, window);
    renderer->setViewPortFullWindow();
    return window[2] > 0 && window[3] > 0;
}

void LevelSelect::renderLevelToScreen() {
    glColor4f(1, 1, 1, 1);
    if (previewState != PREVIEW_LEVEL && previewState != PREVIEW_REPLAY) return;
    Qor::Renderer* renderer = Qor::globalDevice()->renderer;
    setPreviewViewPort(renderer);
    renderer->pushMatrix(Qor::PROJECTION);
    renderer->pushMatrix(Qor::MODELVIEW);
    renderer->setMatrix(Qor::PROJECTION, globalResources()->projection);
    renderer->setMatrix(Qor::MODELVIEW, Qor::Matrix4::makeIdentity());
    previewGame.draw(false, false);
    renderer->popMatrix(Qor::PROJECTION);
    renderer->popMatrix(Qor::MODELVIEW);
    renderer->setViewPortFullWindow();
}

void LevelSelect::computeAllSelectionData() {
    Qor::Device* device = Qor::globalDevice();
    const uint64_t t0 = device->getTimeUS();
    loadPreviewGame();
    const uint64_t t1 = device->getTimeUS();
    computeItemInfo();
    const uint64_t t2 = device->getTimeUS();
    std::printf("COMPUTEALLSELECTIONDATE: loadPreview=%d  computeItemInfo=%d\n", (int)((t1 - t0) / 1000),
                (int)((t2 - t1) / 1000));
    if (!items.empty()) lastSelectedPath = items[getTrueIndex(selectedIndex)].path;
}

void LevelSelect::currentItemDeleted() {
    const int n = (int)items.size();
    if (n <= 1) {
        // Only "Go Back" (or nothing) is left: it is never removed.
        std::printf("Warning: Level select requested to remove item from item list of size %d\n", n);
        return;
    }
    if (selectedIndex >= 0 && selectedIndex < n) items.erase(items.begin() + selectedIndex);
    if (selectedIndex < 0 || selectedIndex >= (int)items.size()) selectedIndex = 0;
    wheelOffset = 0;
    computeAllSelectionData();
}
