/*
 * Tells whether a name is a single path component, without separators or control characters.
 */
#include "plainfilename.h"

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    return true;
}
