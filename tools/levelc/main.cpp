// levelc: compiles the text description of a level into a ".quib" file through
// the game's own level writer, and prints a ".quib" back as that text.
//
//   levelc INPUT.txt OUTPUT.quib [INPUT.txt OUTPUT.quib ...]
//   levelc --dump INPUT.quib
//
// Several levels in one run, in order, each as if compiled alone: the build
// compiles every level so, where a sanitized process started for each one
// spent more on its start and exit than on its level.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "leveltext.h"
#include "qrandom.h"
#include "quiblevel.h"

namespace {

int usage() {
    fprintf(stderr,
            "usage: levelc INPUT.txt OUTPUT.quib [INPUT.txt OUTPUT.quib ...]\n"
            "                                       compile level descriptions, stopping at the first that fails\n"
            "       levelc --dump INPUT.quib        print a level as its description\n");
    return 2;
}

// The level loader reports its progress on standard output; the dump must be
// nothing but the description, so those lines are sent to /dev/null.
int loadQuietly(QuibLevel& level, const std::string& path) {
    fflush(stdout);
    int saved = dup(1);
    int devnull = open("/dev/null", O_WRONLY);
    if (saved >= 0 && devnull >= 0) dup2(devnull, 1);
    int rc = level.loadFromFilesystem(path);
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (devnull >= 0) close(devnull);
    return rc;
}

int dump(const std::string& path) {
    QuibLevel level;
    int rc = loadQuietly(level, path);
    if (rc != 0) {
        const char* why = rc == 2   ? "cannot open the file"
                          : rc == 3 ? "unsupported version"
                                    : "the file is damaged";
        fprintf(stderr, "levelc: %s: %s\n", path.c_str(), why);
        return 1;
    }
    printf("# %s, identity %s\n", path.c_str(), level.hash.getString().c_str());
    fputs(levelToText(level).c_str(), stdout);
    return 0;
}

int compile(const std::string& in, const std::string& out) {
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        fprintf(stderr, "levelc: %s: cannot open the file\n", in.c_str());
        return 1;
    }
    std::stringstream text;
    text << f.rdbuf();
    QuibLevel level;
    std::string error;
    if (!parseLevelText(text.str(), level, error)) {
        fprintf(stderr, "levelc: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    // The save draws its scrambling seed from the game's generator. Starting it
    // from a fixed seed makes the output reproducible: the same text always
    // gives the same bytes and so the same identity, build after build.
    Qor::qsrand(1);
    if (level.save(out) != 0) {
        // The saver writes nothing past the bounds the game's loader keeps.
        const std::string why = level.limitProblem();
        fprintf(stderr, "levelc: %s: %s\n", out.c_str(), why.empty() ? "cannot write the level" : why.c_str());
        return 1;
    }
    printf("%s: %d polygons, %d objects, identity %s\n", out.c_str(), (int)level.polygons.size(),
           (int)level.objects.size(), level.hash.getString().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--dump") return dump(argv[2]);
    if (argc < 3 || argc % 2 == 0 || argv[1][0] == '-') return usage();
    for (int i = 1; i < argc; i += 2) {
        if (int rc = compile(argv[i], argv[i + 1])) return rc;
    }
    return 0;
}
