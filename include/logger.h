#pragma once
// The program's levelled log: formats a line printf-style and hands it to every
// listener. Main thread only.
#include <vector>

#include "loglistener.h"
#include "smartptr.h"

namespace Qor {

class Logger {
public:
    // Lines whose level is above maxLevel are dropped (0 until set).
    static int maxLevel;
    // Each line starts with 4 spaces per indent level.
    static int indentLevel;
    // The sinks, in the order they were added.
    static std::vector<SmartPtr<LogListener>> listeners;

    // Lines are cut to fit 2048 bytes with their terminating zero.
    static constexpr int LINE_BUFFER = 2048;

    static void print(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};

}  // namespace Qor
