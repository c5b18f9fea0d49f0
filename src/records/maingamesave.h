#pragma once
// One saved campaign run of a difficulty tier.

struct MainGameSave {
    int levelIndex = -1;  // in the tier's level order; -1: no saved run
    int continuesUsed = 0;
    int timeUsed = 0;  // milliseconds
    int lives = 0;
};
