#pragma once
// The editor's undo history: up to 100 whole copies of the edited level,
// newest first, and how many steps back the level on screen is.
#include <deque>

#include "quiblevel.h"

class UndoInfo {
public:
    static constexpr size_t MAX_SNAPSHOTS = 100;

    // Drops the undone states, then records level as the newest.
    void changeLevel(QuibLevel& level);
    // One step back (or forward); level is overwritten with that snapshot,
    // also when the position could not move.
    void undo(QuibLevel& level);
    void redo(QuibLevel& level);
    // Empties the history; the next changeLevel starts it again.
    void clear();

    std::deque<QuibLevel> levels;
    int position = 0;
};
