#pragma once
// A virtual X server (Xvfb) for one test: started on the first free display,
// named in DISPLAY for the test process and the program it starts, and ended
// with the test. The display it replaces comes back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vwtest {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer() { stop(); }

    // False when no server came up within a minute.
    bool start() {
        int ready[2];
        if (pipe(ready) != 0) return false;
        pid = fork();
        if (pid < 0) {
            close(ready[0]);
            close(ready[1]);
            return false;
        }
        if (pid == 0) {
            close(ready[0]);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            // -displayfd: the server picks a free display and writes its
            // number to the pipe once it takes connections.
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-noreset",
                   "-nolisten", "tcp", (char*)nullptr);
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        while (poll(&p, 1, 60000) > 0) {
            char c;
            if (read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(ready[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        if (const char* old = std::getenv("DISPLAY")) previous = old, hadPrevious = true;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        if (hadPrevious) setenv("DISPLAY", previous.c_str(), 1);
        else unsetenv("DISPLAY");
    }

private:
    pid_t pid = -1;
    std::string previous;
    bool hadPrevious = false;
};

}  // namespace vwtest
