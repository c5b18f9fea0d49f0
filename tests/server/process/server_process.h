#pragma once
// The real vaultwing-server program, started by a test: its output is read as
// it comes, so the test waits on what it prints (its port, its log lines) and
// on its end, never on a pause.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace vwtest {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool start(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<std::string> all = {VW_SERVER_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }

    // Reads until the output holds `text` (after `from`); false when the
    // program ends or `seconds` pass first.
    bool waitFor(const std::string& text, int seconds = 60, size_t from = 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output.find(text, from) == std::string::npos) {
            if (!readSome(end)) return false;
        }
        return true;
    }
    // The port the program printed ("listening on ... port N"); -1 when none.
    int port(int seconds = 60) {
        if (!waitFor("listening on", seconds)) return -1;
        if (!waitFor("\n", seconds, output.find("listening on"))) return -1;
        size_t at = output.find(" port ", output.find("listening on"));
        return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 6);
    }
    // Makes the pipe the program writes its output to the smallest the system
    // allows (a page), so that a test that stops reading stalls it soon.
    bool shrinkOutput() { return fcntl(out, F_SETPIPE_SZ, 4096) >= 0; }
    void signal(int sig) { kill(pid, sig); }
    pid_t processId() const { return pid; }
    // Waits for the program's end: its exit code, -1 when it did not exit
    // normally (killed) or did not end in time.
    int waitExit(int seconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (readSome(end)) {
        }
        if (std::chrono::steady_clock::now() > end) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output;

private:
    // Reads what is there; false at the end of the output or the deadline.
    bool readSome(std::chrono::steady_clock::time_point end) {
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<size_t>(n));
            return true;
        }
    }
    pid_t pid = -1;
    int out = -1;
};

}  // namespace vwtest
