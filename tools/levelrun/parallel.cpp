#include "parallel.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace levelrun {

namespace {

// Shared by the workers: the next job to take and which jobs are done.
struct Board {
    std::atomic<int> next{0};
};

void takeJobs(Board& board, char* done, int count, size_t size, char* slots,
              const std::function<void(int, void*)>& job) {
    for (int i = board.next.fetch_add(1); i < count; i = board.next.fetch_add(1)) {
        job(i, slots + i * size);
        done[i] = 1;
    }
}

}  // namespace

void parallelFor(int count, int workers, size_t size, void* results, const std::function<void(int, void*)>& job) {
    if (count <= 0) return;
    if (workers > count) workers = count;
    char* out = static_cast<char*>(results);
    // The board, a done flag per job, then the slots, aligned for any type.
    const size_t align = alignof(std::max_align_t);
    const size_t head = (sizeof(Board) + static_cast<size_t>(count) + align - 1) / align * align;
    const size_t bytes = head + static_cast<size_t>(count) * size;
    void* shared = workers > 1 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                               : MAP_FAILED;
    if (shared == MAP_FAILED) {
        for (int i = 0; i < count; ++i) job(i, out + i * size);
        return;
    }
    Board* board = new (shared) Board;
    char* done = static_cast<char*>(shared) + sizeof(Board);
    char* slots = static_cast<char*>(shared) + head;
    memset(done, 0, count);
    // Workers take the next job left as they finish one, so a long job does
    // not hold up the ones that a fixed share would have put behind it.
    std::vector<pid_t> children(workers, -1);
    for (int w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            takeJobs(*board, done, count, size, slots, job);
            _exit(0);
        }
        children[w] = pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
    }
    // What a worker that died or never started left undone is done here.
    for (int i = 0; i < count; ++i)
        if (!done[i]) job(i, slots + i * size);
    memcpy(out, slots, static_cast<size_t>(count) * size);
    board->~Board();
    munmap(shared, bytes);
}

}  // namespace levelrun
