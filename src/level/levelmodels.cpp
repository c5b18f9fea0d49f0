/*
 * Holds one borrowed pointer for the whole program; each registration replaces the last.
 */
#include "levelmodels.h"

namespace {
const LevelModels* g_levelModels = nullptr;
}

void setLevelModels(const LevelModels* models) { g_levelModels = models; }

const LevelModels* levelModels() { return g_levelModels; }
