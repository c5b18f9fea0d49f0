#pragma once
// The player's records around a run: read at start-up in the order their rules
// need, written back at exit, and what the player must be told about them.
#include <string>

class ResourceList;

// Removes the temporary files of saves killed before their rename, checks that
// the user data root can be written, then loads "profiles.dat" and then
// "scorecache.dat" (from the current folder, the user data root). The profiles
// come first: a cache that has to be rebuilt is pruned at once, and the prune
// tells this machine's players from strangers by the profile list, deleting
// the replay files of the scores it drops.
void loadPlayerRecords(ResourceList& res);
// The exit's save: "scorecache.dat" and "profiles.dat". False when either was
// not written.
bool savePlayerRecords(ResourceList& res);

// What the player is to be told about his files on the main menu: a file found
// damaged and kept aside, a user folder that cannot be written. Empty when all
// is well. Each line is also printed.
const std::string& userFilesNotice();
void addUserFilesNotice(const std::string& line);
void clearUserFilesNotice();
