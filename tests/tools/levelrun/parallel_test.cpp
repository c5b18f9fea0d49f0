// Jobs spread over worker processes: every slot is filled with its own job's
// result, whatever the number of workers, and the jobs of a worker that dies
// are run again by the caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "parallel.h"

using levelrun::parallelFor;

TEST(ParallelFor, FillsEverySlotWithItsJobsResult) {
    for (int workers : {1, 3, 8, 40}) {
        for (int count : {0, 1, 7, 25}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << count << " jobs");
            std::vector<long> out(count, -1);
            parallelFor(count, workers, sizeof(long), out.data(),
                        [](int i, void* slot) { *static_cast<long*>(slot) = 1000L * i + 7; });
            for (int i = 0; i < count; ++i) EXPECT_EQ(out[i], 1000L * i + 7);
        }
    }
}

TEST(ParallelFor, RunsTheJobsOfAWorkerThatDiesHere) {
    const pid_t caller = getpid();
    std::vector<int> out(9, -1);
    parallelFor(9, 3, sizeof(int), out.data(), [caller](int i, void* slot) {
        if (i == 4 && getpid() != caller) _exit(3);  // the worker for 1, 4, 7 fails half way
        *static_cast<int*>(slot) = i * i;
    });
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], i * i) << i;
}
