#include "datafolders.h"

#include <cstdio>

#include "fileloglistener.h"
#include "logger.h"
#include "resourcelist.h"
#include "utils.h"

namespace {

// Without its user data root the program ends before it has a window or its
// own log, and a player who started it from a launcher never sees standard
// error. The reason goes to a log in the state folder too, the place Linux
// programs keep their logs. Its path, or empty when it cannot be written.
std::string attachFallbackLog() {
    const std::string folder = getStateFolder() + "/vaultwing";
    if (!createDirectories(folder)) return std::string();
    const std::string path = folder + "/log.txt";
    Qor::SmartPtr<Qor::FileLogListener> log(Qor::smartNew<Qor::FileLogListener>(path));
    if (!log->isOpen()) return std::string();
    Qor::Logger::listeners.push_back(Qor::SmartPtr<Qor::LogListener>(log));
    return path;
}

}  // namespace

void setupWorkingDir() {
    ResourceList* r = globalResources();
    r->userDataRoot = getUserDataPath("Vaultwing");
    // Read before the current directory changes: it is where the program started.
    r->programDataRoot = getProgramDataPath("Vaultwing");
    if (!setWorkingDirectory(r->userDataRoot)) {
        std::string message = "Couldn't use the user data folder:\n" + r->userDataRoot;
        const std::string log = attachFallbackLog();
        if (!log.empty()) message += "\nThis message is also in " + log;
        messageBoxAndQuit("Fatal Error", message);
    }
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
