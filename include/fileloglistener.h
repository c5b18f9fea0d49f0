#pragma once
// Appends each log line to a file as "%d: %s\r\n", flushed at once.
#include <cstdio>
#include <string>

#include "loglistener.h"

namespace Qor {

class FileLogListener : public LogListener {
public:
    // Opens `fileName` with "wb" (an existing file is emptied). When that fails
    // the listener stays silent.
    explicit FileLogListener(const std::string& fileName);
    ~FileLogListener() override;
    FileLogListener(const FileLogListener&) = delete;
    FileLogListener& operator=(const FileLogListener&) = delete;

    void print(int level, const char* text) override;
    bool isOpen() const { return file != nullptr; }

private:
    FILE* file = nullptr;
};

}  // namespace Qor
