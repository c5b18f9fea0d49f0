/*
 * Parses the nested blocks of a scene text into a tree of typed chunks. A chunk first lets its own
 * class read the header values, then reads child names until its closing brace, recursing into
 * known names and skipping other blocks whole. The name alone decides the class of a child, so
 * callers find a child by type and cast it to the class for that name. A new name has to be added
 * to knownNames as well as to a class list, or its block is skipped.
 */
#include "an8chunk.h"

#include <cstring>

#include "an8chunks.h"

namespace Qor {

void Chunk::parse(AN8Scanner& in) {
    parseHeader(in);
    for (;;) {
        std::string token = in.readToken();
        // An empty token means the text has ended, so a scene that is cut short closes its open
        // chunks here.
        if (token.empty() || token == "}") return;
        if (token == "/*") {
            in.skipComment();
            continue;
        }
        // At the nesting limit even known blocks are skipped, which bounds the recursion and with
        // it the stack.
        if (shouldIgnore(token) || in.nesting >= AN8Scanner::MAX_NESTING) {
            in.readToken();  // its "{"
            in.skipBlock();
            continue;
        }
        std::unique_ptr<Chunk> child = newChunkByName(token);
        child->type = token;
        in.readToken();  // its "{"
        // The counter lives in the scanner, shared by the whole tree, so it must be lowered again
        // before the next sibling is read.
        ++in.nesting;
        child->parse(in);
        --in.nesting;
        children.push_back(std::move(child));
    }
}

// Searches direct children only and returns the first in file order, or null. The chunk keeps
// ownership, so the pointer lasts no longer than the tree.
Chunk* Chunk::findChildByType(const std::string& name) const {
    for (const std::unique_ptr<Chunk>& c : children) {
        if (c->type == name) return c.get();
    }
    return nullptr;
}

static const char* const knownNames[] = {
    "header",      "version",     "build",        "object",       "mesh",        "name",        "base",
    "origin",      "material",    "materiallist", "materialname", "points",      "faces",       "surface",
    "rgb",         "figure",      "bone",         "length",       "orientation", "jointangle",  "floatkey",
    "sequence",    "namedobject", "frames",       "track",        "weightedby",  "weights",     "ambiant",
    "diffuse",     "specular",    "factor",       "texture",      "file",        "texturename", "texcoords",
    "environment", "framerate",   "edges",        "normals",
};

static bool inList(const std::string& name, const char* const* list, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (name == list[i]) return true;
    }
    return false;
}

// The count comes from sizeof, so list must be a real array; a pointer would give a wrong length.
#define IN_LIST(name, list) inList(name, list, sizeof(list) / sizeof(list[0]))

bool Chunk::shouldIgnore(const std::string& name) { return !IN_LIST(name, knownNames); }

static const char* const stringNames[] = {
    "version", "build",       "object",   "name",       "material", "materialname", "figure",
    "bone",    "namedobject", "sequence", "weightedby", "texture",  "file",         "texturename",
};
static const char* const vectorNames[] = {"origin", "points", "normals"};
static const char* const numberNames[] = {"rgb", "length", "frames", "factor", "framerate"};
static const char* const uvNames[] = {"texcoords", "edges"};

std::unique_ptr<Chunk> Chunk::newChunkByName(const std::string& name) {
    if (IN_LIST(name, stringNames)) return std::unique_ptr<Chunk>(new StringChunk);
    if (IN_LIST(name, vectorNames)) return std::unique_ptr<Chunk>(new VectorChunk);
    if (IN_LIST(name, numberNames)) return std::unique_ptr<Chunk>(new NumberChunk);
    if (IN_LIST(name, uvNames)) return std::unique_ptr<Chunk>(new UVChunk);
    if (name == "faces") return std::unique_ptr<Chunk>(new FaceChunk);
    if (name == "orientation") return std::unique_ptr<Chunk>(new QuatChunk);
    if (name == "jointangle") return std::unique_ptr<Chunk>(new JointangleChunk);
    if (name == "floatkey") return std::unique_ptr<Chunk>(new FloatkeyChunk);
    if (name == "weights") return std::unique_ptr<Chunk>(new WeightChunk);
    // Known names in none of the lists, such as "mesh" or "surface", become plain chunks that
    // serve to hold children.
    return std::unique_ptr<Chunk>(new Chunk);
}

}  // namespace Qor
