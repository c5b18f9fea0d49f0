/*
 * Asks the system for its descriptor and memory limits, with a fixed fallback when a query fails,
 * and works out how many connections such figures allow.
 */
#include "connectioncapacity.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

size_t connectionsAllowed(const ConnectionCapacity& c) {
    // The counts are unsigned: a reserve past the limit must give 0, not wrap to a huge number.
    const size_t byDescriptors = c.descriptors > c.reservedDescriptors ? c.descriptors - c.reservedDescriptors : 0;
    const size_t byMemory = c.memoryBytes / std::max<size_t>(1, c.bytesPerConnection);
    // At least one even when nothing fits: 1024 descriptors with 1100 reserved give 0, raised to
    // 1.
    return std::max<size_t>(1, std::min(byDescriptors, byMemory));
}

namespace {

// "Unlimited" is no count; past a million, the memory bounds first anyway.
size_t countOf(rlim_t limit) { return limit == RLIM_INFINITY ? size_t(1) << 20 : static_cast<size_t>(limit); }

}  // namespace

size_t descriptorLimit() {
    rlimit limit{};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? countOf(limit.rlim_cur) : 1024;
}

size_t raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // A refused raise leaves `limit` as read, still the one in force.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return countOf(limit.rlim_cur);
}

size_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return size_t(1) << 30;
    return static_cast<size_t>(pages) * static_cast<size_t>(pageSize);
}
