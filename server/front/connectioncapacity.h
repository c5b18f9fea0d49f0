#pragma once
// How many connections the process can hold open at once: each takes a
// descriptor, and memory for its headers and the piece of body being read.
// The bound is what both allow, the descriptors the process needs for
// itself (its store, its log, its listening socket) set aside.
#include <cstddef>

struct ConnectionCapacity {
    size_t descriptors = 0;         // the process's limit (RLIMIT_NOFILE)
    size_t reservedDescriptors = 0;  // kept for everything but connections
    size_t memoryBytes = 0;          // memory the connections may take in all
    size_t bytesPerConnection = 1;
};

size_t connectionsAllowed(const ConnectionCapacity& c);

// The process's descriptor limit now (the soft one).
size_t descriptorLimit();
// Raises the soft descriptor limit to the hard one; the limit now in force.
size_t raiseDescriptorLimit();
// The machine's memory, in bytes.
size_t physicalMemory();
