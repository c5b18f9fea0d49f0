#include "serverlog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

void serverLog(const std::string& line) {
    static std::mutex lock;
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::lock_guard<std::mutex> guard(lock);
    std::printf("%s %s\n", stamp, line.c_str());
    std::fflush(stdout);
}
