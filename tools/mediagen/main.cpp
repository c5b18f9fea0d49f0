// mediagen: builds the game's own media from recipes in code.
//   mediagen textures <root>   pictures under <root>/media/textures/
//   mediagen sounds <root>     WAV files under <root>/media/sounds/
//   mediagen music <dir>       one WAV per music track in <dir> (encoded later)
//   mediagen models <dir>      one ".an8" scene per model in <dir>
//   mediagen fontcaps <fnt>    lower case drawn with the capitals' glyphs
//   mediagen fontsmallcaps <fnt> <small fnt>
//                              lower case drawn with the smaller font's capitals
// Everything is deterministic: the same build gives the same bytes.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "generators.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "fontcaps") == 0) return makeCapsFont(argv[2]) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "fontsmallcaps") == 0) return makeSmallCapsFont(argv[2], argv[3]) ? 0 : 1;
    if (argc != 3) {
        std::fprintf(stderr, "usage: mediagen textures|sounds|music|models <output folder>\n");
        return 2;
    }
    std::string what = argv[1], out = argv[2];
    mkdir(out.c_str(), 0755);
    bool ok;
    if (what == "textures") ok = makeTextures(out);
    else if (what == "sounds") ok = makeSounds(out);
    else if (what == "music") ok = makeMusic(out);
    else if (what == "models") ok = makeModels(out);
    else {
        std::fprintf(stderr, "mediagen: unknown kind '%s'\n", what.c_str());
        return 2;
    }
    if (!ok) std::fprintf(stderr, "mediagen: %s failed\n", what.c_str());
    return ok ? 0 : 1;
}
