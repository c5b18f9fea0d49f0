// A test program for the check that every test file whose tests start
// threads is in the ThreadSanitizer build: one test starts a thread, one
// starts none (run by the test unmarked_threaded_file_fails_the_check).
#include <gtest/gtest.h>

#include <thread>

TEST(ThreadReportProbe, StartsAThread) {
    int value = 0;
    std::thread worker([&value] { value = 1; });
    worker.join();
    EXPECT_EQ(value, 1);
}

TEST(ThreadReportProbe, StartsNone) { EXPECT_EQ(1 + 1, 2); }
