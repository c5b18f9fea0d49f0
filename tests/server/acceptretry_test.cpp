// Errors of accept() that end one pending connection, or that pass once
// connections close, never end the server: Linux passes a pending
// connection's network errors on to accept() and says to retry them. The
// program's accept() is this file's: it hands on to the system's (through
// the sanitizer's, when the build has one: its own is a weak symbol this one
// takes the place of) and, as often as a test arms it, fails as the system
// would: a pending connection's error ends that connection; running out of
// descriptors or buffers leaves it pending.
#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "hostile_fixture.h"

extern "C" int __interceptor_accept(int, sockaddr*, socklen_t*) __attribute__((weak));

namespace {

std::atomic<int> failuresLeft{0};
std::atomic<int> failWith{0};
std::atomic<bool> failureEndsTheConnection{false};
std::atomic<int> failedSoFar{0};

int systemAccept(int fd, sockaddr* address, socklen_t* length) {
    if (__interceptor_accept) return __interceptor_accept(fd, address, length);
    using Accept = int (*)(int, sockaddr*, socklen_t*);
    static const Accept next = reinterpret_cast<Accept>(dlsym(RTLD_NEXT, "accept"));
    return next(fd, address, length);
}

}  // namespace

extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
    if (failuresLeft.load() <= 0) return systemAccept(fd, address, length);
    if (failureEndsTheConnection) {
        // Only a connection that is there can fail.
        const int taken = systemAccept(fd, address, length);
        if (taken < 0) return taken;
        close(taken);
    }
    --failuresLeft;
    ++failedSoFar;
    errno = failWith.load();
    return -1;
}

using namespace vwtest;

namespace {

// Each error met by another host's connection: the player's, after it, is
// served all the same. (Only the fatal path was tested: treating these as
// fatal passed the suite.)
TEST_F(HostileTest, AcceptErrorsLinuxSaysToRetryAreRetried) {
    start();
    struct Case {
        int error;
        bool endsTheConnection;
    } cases[] = {{EPROTO, true},  {EPERM, true},  {ENETUNREACH, true}, {EHOSTUNREACH, true},
                 {ETIMEDOUT, true}, {EMFILE, false}, {ENOBUFS, false}};
    for (const Case& c : cases) {
        failedSoFar = 0;
        failWith = c.error;
        failureEndsTheConnection = c.endsTheConnection;
        failuresLeft = 1;
        hold("127.0.0.2");
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (failedSoFar.load() == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(failedSoFar.load(), 1) << c.error << ": the failure armed was never met";
        expectServed();
        EXPECT_FALSE(server->logHas("the listening socket failed")) << c.error << "\n" << logText();
    }
}

}  // namespace
