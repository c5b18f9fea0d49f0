// One frame of the level browser: keys, the wheel, opening entries, the fades
// between lists, the automatic jump to "Go Back", the looping preview replay,
// and following a change of selection.
#include <algorithm>
#include <cmath>

#include "device.h"
#include "frontendonline.h"
#include "frontendsound.h"
#include "geomhelpers.h"
#include "input.h"
#include "keybindings.h"
#include "levelselect.h"
#include "utils.h"

namespace {

int wrap(int index, int count) {
    if (count <= 0) return 0;
    index %= count;
    return index < 0 ? index + count : index;
}

bool pressedEither(Qor::Input* in, int a, int b) {
    const bool first = in->keyPressed(a);
    const bool second = in->keyPressed(b);
    return first || second;
}

}  // namespace

void LevelSelect::stepToNextEntry(float dt) {
    // Never past the middle of the next entry: one step is one entry.
    wheelOffset += dt * spinSpeed;
    wheelOffset = spinSpeed > 0 ? std::min(wheelOffset, 1.0f) : std::max(wheelOffset, -1.0f);
}

void LevelSelect::openSelected() {
    const SelectItem& item = items[selectedIndex];
    if (!openForReplays) {
        if (item.flags & SelectItem::DOWNLOAD) {
            state = DOWNLOAD;
            frontendOnline.beginDownloadingReplays(downloadQueue);
        } else if (item.flags & SelectItem::FOLDER) {
            state = ENTER;
            dirStack.push_back(DirItem{removePath(item.path), selectedIndex});
        } else if (item.flags & SelectItem::GO_BACK) {
            state = LEAVE;
        } else if (item.flags & SelectItem::LEAVE) {
            returnRequested = true;
        } else if (previewState != PREVIEW_BAD_LEVEL && previewState != PREVIEW_BAD_REPLAY) {
            chosenPath = item.path;
        }
        return;
    }
    // The file's own extension: a dotted folder name must not count. A level
    // that did not load has no identity of its own: the preview game still
    // holds the last one that did.
    if (item.flags == SelectItem::FILE_ITEM && getExtension(removePath(item.path)) == "quib" &&
        previewState == PREVIEW_LEVEL) {
        state = ENTER;
        dirStack.push_back(DirItem{REPLAY_LIST_MARKER, selectedIndex});
        replayListLevel = previewGame.level.hash;
    }
}

void LevelSelect::stepJump(float dt) {
    const int count = (int)items.size();
    if (selectedIndex != jumpTarget && jumpTravelled <= jumpDistance) {
        int d = selectedIndex < jumpTarget ? -1 : 1;
        // The shorter way round the wheel.
        if (std::abs(jumpTarget - selectedIndex) >= count / 2) d = -d;
        jumpTravelled += JUMP_SPEED * dt;
        if (jumpTravelled <= jumpDistance) wheelOffset += JUMP_SPEED * dt * d;
    } else {
        state = OPEN;
        selectedIndex = jumpTarget;
        wheelOffset = 0;
    }
}

void LevelSelect::update(float dt) {
    returnRequested = false;
    chosenPath.clear();

    Qor::Input* in = Qor::globalDevice()->input;
    const bool ret = in->keyPressed(KEY_RETURN);
    const bool space = in->keyPressed(KEY_SPACE);
    const bool esc = in->keyPressed(KEY_ESCAPE);
    in->keyPressed(KEY_TAB);  // taken so it reaches no one else; nothing acts on it
    float step = 0;
    if (in->keyDown(KEY_RIGHT) || in->keyDown(KEY_DOWN)) step = WHEEL_SPEED;
    else if (in->keyDown(KEY_LEFT) || in->keyDown(KEY_UP)) step = -WHEEL_SPEED;
    // A direction key that went down this frame: one entry, however long the
    // frame (a tap may have lasted a fraction of it). Both of a pair are asked,
    // so that neither press is left for anyone else.
    const bool forward = pressedEither(in, KEY_RIGHT, KEY_DOWN);
    const bool backward = pressedEither(in, KEY_LEFT, KEY_UP);
    int tapped = forward ? 1 : backward ? -1 : 0;
    // Direction keys still held from the previous screen wait for one release.
    if (step == 0) keysReleased = true;
    if (!keysReleased) {
        step = 0;
        tapped = 0;
    }

    if (esc && state == IDLE) {
        frontendMenuSound(1, 1.0f);
        if (dirStack.empty()) {
            returnRequested = true;
            return;
        }
        openForReplays = false;
        state = JUMP;
        jumpTravelled = 0;
        jumpTarget = (int32_t)items.size() - 1;
        jumpDistance = jumpTarget > selectedIndex ? jumpTarget - selectedIndex + 0.51f
                                                  : (float)(selectedIndex - jumpTarget);
    }

    if (state == STEP) {
        stepToNextEntry(dt);
        stepsQueued += tapped;  // taken once this step is over
    }

    if (state == IDLE) {
        if (tapped != 0) {
            state = STEP;
            spinSpeed = tapped * WHEEL_SPEED;
            stepToNextEntry(dt);
        } else if (step == 0) {
            Qor::moveTowards(wheelOffset, 0, WHEEL_SPEED * dt);
        } else {
            // Held since an earlier frame: held for all of this one.
            if (wheelOffset == 0) {
                state = STEP;
                spinSpeed = step;
            }
            wheelOffset += step * dt;
        }
    }

    // Return and Space are taken together while idle; Space wins.
    if (state == IDLE && (ret || space)) {
        if (ret) {
            frontendMenuSound(1, 1.0f);
            state = OPEN;
            openForReplays = false;
        }
        if (space) {
            frontendMenuSound(1, 1.0f);
            state = OPEN;
            openForReplays = true;
        }
    }

    if (state == OPEN && !items.empty()) {
        if (items[selectedIndex].flags & SelectItem::LOCKED) {
            state = IDLE;
            return;
        }
        Qor::moveTowards(wheelOffset, 0, WHEEL_SPEED * dt);
        if (wheelOffset == 0) {
            state = IDLE;
            openSelected();
        }
    }

    if (state == ENTER || state == LEAVE) {
        listFade -= FADE_SPEED * dt;
        if (listFade < 0) {
            if (state == ENTER) {
                updateItemList();
                selectedIndex = (int32_t)items.size() - 1;
            } else {
                const int32_t back = dirStack.empty() ? 0 : dirStack.back().index;
                if (!dirStack.empty()) dirStack.pop_back();
                updateItemList();
                // The parent list may have changed since it was left.
                selectedIndex = back >= 0 && (size_t)back < items.size() ? back : (int32_t)items.size() - 1;
            }
            state = FADE_IN;
        }
    }

    if (state == FADE_IN) {
        listFade += FADE_SPEED * dt;
        if (listFade > 1) {
            listFade = 1;
            state = IDLE;
        }
    }

    const int count = (int)items.size();
    while (wheelOffset > 0.5f) {
        wheelOffset -= 1;
        selectedIndex = wrap(selectedIndex - 1, count);
        if (state == STEP) state = IDLE;
        frontendMenuSound(2, 1.0f);
    }
    while (wheelOffset < -0.5f) {
        wheelOffset += 1;
        selectedIndex = wrap(selectedIndex + 1, count);
        if (state == STEP) state = IDLE;
        frontendMenuSound(2, 1.0f);
    }

    if (state == IDLE && stepsQueued != 0) {
        const int d = stepsQueued > 0 ? 1 : -1;
        stepsQueued -= d;
        state = STEP;
        spinSpeed = d * WHEEL_SPEED;
    }
    if (state != IDLE && state != STEP) stepsQueued = 0;

    if (state == JUMP) stepJump(dt);

    if (previewState == PREVIEW_REPLAY) {
        previewGame.update(dt);
        if (!previewGame.levelOver) replayRestartTimer = REPLAY_RESTART_DELAY;
        replayRestartTimer -= dt;
        if (replayRestartTimer < 0) loadPreviewGame();
    }

    const std::string selected =
        selectedIndex >= 0 && (size_t)selectedIndex < items.size() ? items[selectedIndex].path : std::string();
    if (selected != lastSelectedPath) computeAllSelectionData();
    lastSelectedPath = selected;
}
