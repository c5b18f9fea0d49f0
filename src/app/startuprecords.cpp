/*
 * Loads the player's profiles and score cache at start-up, writes both back on request, and
 * gathers what went wrong into one text for the player. Loading reports trouble and carries on.
 * The text is shared by the whole program and grows with each notice until it is cleared.
 */
#include "startuprecords.h"

#include <cstdio>

#include "atomicfile.h"
#include "resourcelist.h"
#include "utils.h"

namespace {

std::string notice;

const char* const PROFILES_FILE = "profiles.dat";
const char* const CACHE_FILE = "scorecache.dat";

// The two conditions are tested separately; an empty aside with blocked false adds nothing.
void noticeDamaged(const std::string& file, const std::string& aside, bool blocked, const std::string& what) {
    if (!aside.empty()) addUserFilesNotice(file + " was damaged; it is kept as " + aside + ". " + what);
    if (blocked) addUserFilesNotice(file + " is damaged and could not be kept aside, so this run will not save it.");
}

}  // namespace

const std::string& userFilesNotice() { return notice; }

void addUserFilesNotice(const std::string& line) {
    printAndLog("%s", line.c_str());
    // The separator goes only between notices: "A." followed by "B." reads "A. B.", with no
    // leading space.
    if (!notice.empty()) notice += " ";
    notice += line;
}

void clearUserFilesNotice() { notice.clear(); }

void loadPlayerRecords(ResourceList& res) {
    for (const std::string& dir : {std::string("."), res.unnamedReplaysRoot, res.namedReplaysRoot})
        Qor::removeStaleTempFiles(dir);
    {
        // The probe is the save itself: a temporary file beside the real one.
        Qor::AtomicFile probe;
        if (!probe.open(PROFILES_FILE))
            addUserFilesNotice("The user folder cannot be written: this run's profiles, settings and times will "
                               "not be saved.");
    }
    res.profileManager.load(PROFILES_FILE);
    noticeDamaged(PROFILES_FILE, res.profileManager.keptAside, res.profileManager.saveBlocked(),
                  "Replays of players missing from the list are kept.");
    res.levelHashTable.loadCache(CACHE_FILE);
    noticeDamaged(CACHE_FILE, res.levelHashTable.keptAside, res.levelHashTable.saveBlocked(),
                  "The times were rebuilt from the replays.");
}

bool savePlayerRecords(ResourceList& res) {
    // Both saves run before their results are combined. Calling them inside the && would skip the
    // profiles whenever the cache failed.
    bool cache = res.levelHashTable.saveCache(CACHE_FILE);
    bool profiles = res.profileManager.save(PROFILES_FILE);
    return cache && profiles;
}
