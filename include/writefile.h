#pragma once
// Write side of the byte streams. Levels and replays are built in memory first
// (VectorWriteFile) and then saved in one piece.
namespace Qor {

class WriteFile {
public:
    virtual ~WriteFile() {}
    virtual void write(const void* src, int len) = 0;
};

}  // namespace Qor
