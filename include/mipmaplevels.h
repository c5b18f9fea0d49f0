#pragma once
// The next smaller mip-map level of a picture, made on the processor the way
// the GLU mip-map builder makes it: each side halved (a side of 1 stays 1),
// each texel the rounded average of the 2 x 2 (or, along a side of 1, the
// 1 x 2) texels it covers. Uploading these levels spares a driver the shaders
// it would build to make them, which costs a software renderer most of its
// start-up.
#include <cstddef>
#include <vector>

namespace Qor {

// `pixels` holds height rows of width x components bytes, each row starting
// `stride` bytes after the one before. Returns the smaller level in tight rows
// and sets its size; width and height must be at least 1, one of them above 1.
std::vector<unsigned char> halvedLevel(const unsigned char* pixels, int width, int height, int components,
                                       size_t stride, int& newWidth, int& newHeight);

}  // namespace Qor
