#include "parallel.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace levelrun {

namespace {

void runShare(int worker, int workers, int count, size_t size, char* slots, const std::function<void(int, void*)>& job) {
    for (int i = worker; i < count; i += workers) job(i, slots + i * size);
}

}  // namespace

void parallelFor(int count, int workers, size_t size, void* results, const std::function<void(int, void*)>& job) {
    if (workers > count) workers = count;
    char* out = static_cast<char*>(results);
    const size_t bytes = static_cast<size_t>(count) * size;
    void* shared = workers > 1 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                               : MAP_FAILED;
    if (shared == MAP_FAILED) {
        runShare(0, 1, count, size, out, job);
        return;
    }
    char* slots = static_cast<char*>(shared);
    std::vector<pid_t> children(workers, -1);
    for (int w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            runShare(w, workers, count, size, slots, job);
            _exit(0);
        }
        children[w] = pid;
    }
    for (int w = 0; w < workers; ++w) {
        int status = 0;
        const bool done = children[w] > 0 && waitpid(children[w], &status, 0) == children[w] && WIFEXITED(status) &&
                          WEXITSTATUS(status) == 0;
        if (!done) runShare(w, workers, count, size, slots, job);
    }
    memcpy(out, slots, bytes);
    munmap(shared, bytes);
}

}  // namespace levelrun
