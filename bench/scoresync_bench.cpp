// LIBS: vw_online vw_records vw_core
// The score sync against a hostile server on the loopback: one GetScores reply
// under the client's reply cap that a well-behaved server never sends, timed
// from the start of the sync to its end, with the lines it printed. The
// replies: the one asked level repeated 11,037 times (ten scores each), and
// 116,506 scores for that level; an honest reply of ten scores beside them.
//
//   scoresync_bench
#include <SDL_net.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "globalconfig.h"
#include "httprequest.h"
#include "loopbackserver.h"
#include "resourcelist.h"
#include "serverworkers.h"
#include "syncscoresstatus.h"
#include "utils.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string ROOT = "/vaultwing/vaultwingservice.asmx";

std::string scores(int n, int tag) {
    vwtest::Body b;
    for (int i = 0; i < n; ++i)
        b.i32(1000 + i)
            .hash(vwtest::hashOf("player " + std::to_string(i)))
            .hash(vwtest::hashOf("replay " + std::to_string(tag) + " " + std::to_string(i)));
    return b.bytes;
}

int64_t countLines(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return -1;
    int64_t n = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
    std::fclose(f);
    return n;
}

}  // namespace

int main() {
    char folder[] = "/tmp/vw-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return 2;
    const std::string log = std::string(folder) + "/sync.log";
    std::fflush(stdout);
    FILE* out = fdopen(dup(1), "w");
    if (!out || !std::freopen(log.c_str(), "w", stdout)) return 2;
    dup2(fileno(stdout), 2);  // what the sync prints on either stream counts
    if (SDLNet_Init() != 0) return 2;
    createGlobalResources();
    ResourceList* res = globalResources();
    res->levelHashTable.settings.profiles = &res->profileManager;
    const MD5Hash level = vwtest::hashOf("the one level");

    vwtest::Body repeated;
    repeated.i32(2).i32(11037);
    for (int i = 0; i < 11037; ++i) repeated.hash(level).i32(10).raw(scores(10, i));
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"one level repeated 11,037 times", repeated.bytes},
        {"116,506 scores for one level",
         vwtest::Body().i32(2).i32(1).hash(level).i32(116506).bytes + scores(116506, -1)},
        {"an honest reply: 10 scores",
         vwtest::Body().i32(2).i32(1).hash(level).i32(10).bytes + scores(10, -2)},
    };
    std::fprintf(out, "scoresync_bench: one sync each, reply cap %zu bytes\n", MAX_REPLY_BYTES);
    std::fprintf(out, "  %-34s %9s %8s %10s %s\n", "reply", "bytes", "ms", "lines", "result");
    for (const Case& c : cases) {
        res->levelHashTable.levels.clear();
        res->levelHashTable.levels[level];
        const std::string body = c.body;
        vwtest::LoopbackServer server(
            [body](const vwtest::ReceivedRequest& r) {
                return vwtest::ok(r.path == ROOT + "/GetScores" ? body : vwtest::Body().i32(2).i32(0).bytes);
            },
            600000);
        g_config.entry("Online", "host").value = "127.0.0.1";
        g_config.entry("Online", "port").value = std::to_string(server.port());
        std::fflush(stdout);
        const int64_t before = countLines(log);
        const auto start = Clock::now();
        beginSyncingScores();
        while (!g_syncScoresStatus.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::fflush(stdout);
        const int64_t lines = countLines(log) - before;
        std::fprintf(out, "  %-34s %9zu %8.0f %10lld %s (%zu scores kept)\n", c.name, body.size(), ms,
                     static_cast<long long>(lines), g_syncScoresStatus.error ? "failed" : "success",
                     res->levelHashTable.levels[level].scores.size());
        std::fflush(out);
    }
    endServerWork(5000);
    freeGlobalResources();
    std::fclose(out);
    std::remove(log.c_str());
    rmdir(folder);
    return 0;
}
