#include "startuprecords.h"

#include "resourcelist.h"

void loadPlayerRecords(ResourceList& res) {
    res.profileManager.load("profiles.dat");
    res.levelHashTable.loadCache("scorecache.dat");
}
