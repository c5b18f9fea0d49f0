/*
 * Holds one global callback told of saved levels; a new one replaces the last, and null silences
 * it.
 */
#include "levelsavehook.h"

namespace {
LevelSavedHook g_levelSavedHook = nullptr;
}

void setLevelSavedHook(LevelSavedHook hook) { g_levelSavedHook = hook; }

LevelSavedHook levelSavedHook() { return g_levelSavedHook; }

void levelSaved(const MD5Hash& identity, const std::string& path) {
    if (g_levelSavedHook) g_levelSavedHook(identity, path);
}
