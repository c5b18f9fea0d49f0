#include "datafolders.h"

#include <cstdio>

#include "resourcelist.h"
#include "utils.h"

void setupWorkingDir() {
    ResourceList* r = globalResources();
    r->userDataRoot = getUserDataPath("Vaultwing");
    // Read before the current directory changes: it is where the program started.
    r->programDataRoot = getProgramDataPath("Vaultwing");
    if (!setWorkingDirectory(r->userDataRoot))
        messageBoxAndQuit("Fatal Error", "Couldn't use the user data folder:\n" + r->userDataRoot);
    std::printf("user data root: %s\n", r->userDataRoot.c_str());
    std::printf("program data root: %s\n", r->programDataRoot.c_str());

    r->namedReplaysRoot = "lev/Named Replays";
    r->unnamedReplaysRoot = "unnamedreplays";
    // One level at a time, parents first. "lev/Custom Levels" is where the editor
    // saves its playtest level, so it must exist before the first playtest.
    createDirectory(r->userDataRoot + "/lev");
    createDirectory(r->namedReplaysRoot);
    createDirectory(r->unnamedReplaysRoot);
    createDirectory("lev/Custom Levels");
    std::printf("working dir=%s\n", getWorkingDirectory().c_str());
}
