#pragma once
// A sink for the lines of Qor::Logger.
namespace Qor {

class LogListener {
public:
    virtual void print(int level, const char* text) = 0;
    virtual ~LogListener() {}
};

}  // namespace Qor
