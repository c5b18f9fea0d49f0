/*
 * Writes log messages to a file as "level: text" lines, flushed one by one; if opening failed,
 * print does nothing.
 */
#include "fileloglistener.h"

namespace Qor {

FileLogListener::FileLogListener(const std::string& fileName) { file = std::fopen(fileName.c_str(), "wb"); }

FileLogListener::~FileLogListener() {
    if (file) std::fclose(file);
}

void FileLogListener::print(int level, const char* text) {
    if (!file) return;
    std::fprintf(file, "%d: %s\r\n", level, text);
    std::fflush(file);
}

}  // namespace Qor
