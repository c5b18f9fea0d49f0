#pragma once
// The lines of the level browser's information panel for one entry: what a
// folder holds, a level's score count and the best local times, or who played
// a replay and how it ended. Lines may carry the bitmap font's colour codes.
#include <set>
#include <string>
#include <vector>

#include "fileinfo.h"
#include "leveldata.h"
#include "md5hash.h"
#include "vector3.h"

class ProfileManager;
class Replay;

// At most this many best-time lines for a level.
constexpr int INFO_MAX_PLAYERS = 5;

// A player's colour: gold online, off-white local (bit 0 of the identity's
// last byte).
Qor::Vector3 playerColour(const MD5Hash& player);
// "Levels: %d", "Replays: %d", "Subfolders: %d", each only when above 0.
std::vector<std::string> folderInfoLines(const std::set<Qor::FileInfo>& listing);
// "Scores: %d  (Local)" with every score counted, then one line per local
// player with a completed score: best time first, at most five.
std::vector<std::string> levelInfoLines(const LevelData& record, const ProfileManager& profiles);
// For a loaded replay: the player, "Completed" or "Not Completed", the time.
// For one of another version: "Version %d not supported." with fileVersion.
// Nothing for an unreadable one.
std::vector<std::string> replayInfoLines(const Replay& replay, int fileVersion);
// The version field of a replay file (its second 32-bit little-endian value);
// 0 when the file is shorter than that or cannot be read.
int replayFileVersion(const std::string& path);
