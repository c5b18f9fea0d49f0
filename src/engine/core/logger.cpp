/*
 * Formats a message once and passes the text to each listener, in list order. Level limit, indent
 * and listeners are static, so all callers share them.
 */
#include "logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Qor {

int Logger::maxLevel = 0;
int Logger::indentLevel = 0;
std::vector<SmartPtr<LogListener>> Logger::listeners;

void Logger::print(int level, const char* format, ...) {
    if (level > maxLevel) return;
    char line[LINE_BUFFER];
    std::memset(line, 0, sizeof line);
    int indent = indentLevel * 4;
    if (indent < 0) indent = 0;
    // Leaves room for the terminating zero; vsnprintf cuts off text that does not fit behind the
    // indent.
    if (indent > LINE_BUFFER - 1) indent = LINE_BUFFER - 1;
    std::memset(line, ' ', (size_t)indent);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line + indent, (size_t)(LINE_BUFFER - indent), format, ap);
    va_end(ap);
    for (size_t i = 0; i < listeners.size(); ++i) listeners[i]->print(level, line);
}

}  // namespace Qor
