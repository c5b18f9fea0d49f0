#pragma once
// Runs part of a test where file modes are obeyed. Root (as in CI) reads and
// writes whatever the modes say, so there the part runs in a child process that
// has become the user "nobody" (65534); for anyone else it simply runs. The
// folder is handed to that user first, so the part can still make files in it;
// files that root made there keep their owner and modes, which is the point.
// A failed expectation in the child fails the test.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace vwtest {

inline void asUnprivilegedUser(const std::string& folder, const std::function<void()>& part) {
    if (geteuid() != 0) {
        part();
        return;
    }
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0) << folder;
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0) {
            std::printf("could not become an unprivileged user\n");
            _exit(2);
        }
        part();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as an unprivileged user failed (see its messages above)";
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0) << folder;
}

}  // namespace vwtest
