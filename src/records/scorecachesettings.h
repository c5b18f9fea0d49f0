#pragma once
// What the score cache needs from the rest of the program: the players of this
// machine and the folders (relative to the user data root, the current
// directory). Folder scans and the cache file go through the device's file
// system.
#include <string>

class ProfileManager;

struct ScoreCacheSettings {
    // Tells local players from others when pruning. Without it, or when the
    // profile file could not be read whole, nothing is pruned.
    ProfileManager* profiles = nullptr;
    std::string levelRoot = "lev";
    std::string namedReplaysRoot = "lev/Named Replays";
    std::string unnamedReplaysRoot = "unnamedreplays";
};
