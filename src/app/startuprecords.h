#pragma once
// The player records read at start-up, in the order their rules need.
class ResourceList;

// Loads "profiles.dat" and then "scorecache.dat" (from the current folder, the
// user data root). The profiles come first: a cache that has to be rebuilt is
// pruned at once, and the prune tells this machine's players from strangers by
// the profile list, deleting the replay files of the scores it drops.
void loadPlayerRecords(ResourceList& res);
