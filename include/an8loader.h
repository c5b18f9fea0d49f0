#pragma once
// Reads an Anim8or text scene (".an8") into a tree of chunks. Only the chunk
// names the converter can use are kept; every other chunk is skipped whole.
#include <memory>
#include <string>

#include "an8chunk.h"

namespace Qor {

class AN8Loader {
public:
    // The tree's root (type "root"); null until a scene has been read.
    std::unique_ptr<Chunk> root;
    // Frames per second of the scene.
    float fps = 24.0f;

    AN8Loader() {}
    virtual ~AN8Loader() {}
    AN8Loader(const AN8Loader&) = delete;
    AN8Loader& operator=(const AN8Loader&) = delete;

    // Replaces any previous tree with the scene in the file at `path` (opened
    // directly on disk). 0 on success; 1 when the file cannot be opened, which
    // prints "couldnt open file: <path>" and leaves no tree.
    int load(const std::string& path);
    // The same for a scene already in memory.
    void loadFromText(const std::string& text);
    // Takes the frame rate from the scene's "environment" chunk, else 24.
    void handleHeaders();
};

}  // namespace Qor
