#pragma once
// What the score cache needs from the rest of the program: the file system it
// scans and reads the cache through, the players of this machine, and the
// folders (relative to the user data root, the current directory).
#include <string>

class ProfileManager;
namespace Qor {
class FileNinja;
}

struct ScoreCacheSettings {
    Qor::FileNinja* fileNinja = nullptr;
    // Tells local players from others when pruning. Without it, or when the
    // profile file could not be read whole, nothing is pruned.
    ProfileManager* profiles = nullptr;
    std::string levelRoot = "lev";
    std::string namedReplaysRoot = "lev/Named Replays";
    std::string unnamedReplaysRoot = "unnamedreplays";
};
