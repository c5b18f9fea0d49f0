#pragma once
// A node of a parsed Anim8or scene: a named chunk with its own header values
// (read by the subclass that fits its name, see an8chunks.h) and its child
// chunks in file order.
#include <memory>
#include <string>
#include <vector>

#include "an8scanner.h"

namespace Qor {

class Chunk {
public:
    std::string type;
    std::vector<std::unique_ptr<Chunk>> children;

    Chunk() {}
    virtual ~Chunk() {}
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // Reads this chunk's own values; a plain chunk has none.
    virtual void parseHeader(AN8Scanner& in) { (void)in; }
    // Reads the header and the children up to this chunk's "}" (or the end of
    // the text). Called just after the chunk's "{", or at the start for the root.
    void parse(AN8Scanner& in);

    // The first direct child whose type equals `name`, or null.
    Chunk* findChildByType(const std::string& name) const;

    // True for every name the reader does not know; such chunks are skipped whole.
    static bool shouldIgnore(const std::string& name);
    // An empty chunk of the class that holds the named chunk's values.
    static std::unique_ptr<Chunk> newChunkByName(const std::string& name);
};

}  // namespace Qor
