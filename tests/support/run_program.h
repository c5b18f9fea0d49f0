#pragma once
// Runs a program directly, without a shell, so paths need no quoting, and waits
// for it to end.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vwtest {

// Runs `program` with `args`. Its standard output goes to the file `outPath` and
// its standard error to `errPath` (the same path for both collects them in one
// file; an empty path discards them). Returns the exit code, or -1 when the
// program did not run to an exit.
inline int runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& outPath = "", const std::string& errPath = "") {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* out = outPath.empty() ? "/dev/null" : outPath.c_str();
    const char* err = errPath.empty() ? "/dev/null" : errPath.c_str();
    const bool together = outPath == errPath;
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = together ? o : open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vwtest
