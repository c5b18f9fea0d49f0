/*
 * Keeps level snapshots newest first and moves position along them, so levels[position] is the
 * state last recorded or restored.
 */
#include "undoinfo.h"

void UndoInfo::changeLevel(QuibLevel& level) {
    // With position 2 and [E, D, C], E and D go, and recording F leaves [F, C].
    for (int i = 0; i < position && !levels.empty(); ++i) levels.pop_front();
    position = 0;
    levels.push_front(level);
    if (levels.size() > MAX_SNAPSHOTS) levels.pop_back();
}

void UndoInfo::undo(QuibLevel& level) {
    if (levels.empty()) return;  // nothing recorded yet: nothing to restore
    position += 1;
    if (position > (int)levels.size() - 1) position = (int)levels.size() - 1;
    level = levels[position];
}

void UndoInfo::redo(QuibLevel& level) {
    if (levels.empty()) return;
    position -= 1;
    if (position < 0) position = 0;
    level = levels[position];
}

void UndoInfo::clear() {
    levels.clear();
    position = 0;
}
