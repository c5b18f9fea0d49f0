#pragma once
// A saved level is registered with the score cache, which lives a layer above the
// level code: that layer installs the registration here, and QuibLevel::save
// calls it after every file it wrote.
#include <string>

#include "md5hash.h"

typedef void (*LevelSavedHook)(const MD5Hash& identity, const std::string& path);

// Installs the registration (null removes it).
void setLevelSavedHook(LevelSavedHook hook);
LevelSavedHook levelSavedHook();
// Hands a written level's identity and path to the installed hook, if any.
void levelSaved(const MD5Hash& identity, const std::string& path);
