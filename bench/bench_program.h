#pragma once
// What the benchmarks of the whole program share: a throw-away documents folder
// whose config.ini asks for a 1024x768 window, and the start in the folder that
// holds the data package, as a player's start would be.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// The data folder the build makes (data.dat and media/music/), unless given.
inline std::string gameDataFolder(const char* given) {
    if (given) return given;
#ifdef VW_GAMEDATA
    return VW_GAMEDATA;
#else
    return ".";
#endif
}

// Makes a fresh documents folder with the window settings, points the program
// at it and enters `data`. Vertical sync is off: the benchmarks time the work
// of a frame, not the wait for the display. False, with a message, on failure.
inline bool prepareProgram(const std::string& data, std::string& docs) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X server, e.g. xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
        return false;
    }
    if (access((data + "/data.dat").c_str(), R_OK) != 0) {
        std::fprintf(stderr, "no data package in %s (build the target datapack)\n", data.c_str());
        return false;
    }
    char folder[] = "/tmp/vw-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return false;
    }
    docs = folder;
    const std::string root = docs + "/Vaultwing";
    mkdir(root.c_str(), 0700);
    FILE* f = std::fopen((root + "/config.ini").c_str(), "w");
    if (!f) {
        std::perror("config.ini");
        return false;
    }
    std::fputs("[Video]\nfullscreen=0\nwidth=1024\nheight=768\nvsync=0\n", f);
    std::fclose(f);
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(data.c_str()) != 0) {
        std::perror(data.c_str());
        return false;
    }
    return true;
}

// A stream on the real standard output for the figures; the program's own
// messages then go to `logName` in the documents folder. Null on failure.
inline FILE* figuresOutput(const std::string& docs, const char* logName) {
    std::fflush(stdout);
    FILE* out = fdopen(dup(1), "w");
    if (!out || !std::freopen((docs + "/" + logName).c_str(), "w", stdout)) return nullptr;
    return out;
}

// Removes the documents folder made by prepareProgram, deepest entries first.
inline void removeFolder(const std::string& docs) {
    if (docs.rfind("/tmp/vw-bench-", 0) != 0) return;
    nftw(docs.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

}  // namespace bench
