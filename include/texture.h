#pragma once
// A texture known to a renderer by name (its path in the file system). Always held
// through Qor::SmartPtr; the renderer's cache keeps only a weak reference, and the
// destructor takes the name out of that cache.
#include <string>

#include "alphagrid.h"

namespace Qor {

class Renderer;

class Texture {
public:
    // Stores both fields; does not touch the cache.
    Texture(Renderer* renderer, const std::string& name);
    // Erases `name` from the renderer's cache, whatever entry is there.
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    virtual void bind() = 0;

    Renderer* renderer;
    std::string name;
    // Where the picture is fully transparent; empty for pictures loaded with
    // mip-maps (their smaller levels filter wider) or without any such part.
    AlphaGrid alphaGrid;
};

}  // namespace Qor
