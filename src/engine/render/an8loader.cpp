#include "an8loader.h"

#include <cstdio>

#include "an8chunks.h"

namespace Qor {

int AN8Loader::load(const std::string& path) {
    root.reset();
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        printf("couldnt open file: %s\n", path.c_str());
        return 1;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    loadFromText(text);
    return 0;
}

void AN8Loader::loadFromText(const std::string& text) {
    root.reset(new Chunk);
    root->type = "root";
    AN8Scanner in(text);
    // The root has no braces of its own: a stray "}" at the top level must not
    // end the scene early.
    while (!in.atEnd()) root->parse(in);
    printf("\n\n\n");
    handleHeaders();
}

void AN8Loader::handleHeaders() {
    printf("handling headers\n");
    fps = 24.0f;
    Chunk* env = root ? root->findChildByType("environment") : nullptr;
    NumberChunk* rate = env ? dynamic_cast<NumberChunk*>(env->findChildByType("framerate")) : nullptr;
    if (rate && !rate->values.empty()) fps = rate->values[0];
    printf("fps=%g\n", fps);
    fflush(stdout);
}

}  // namespace Qor
