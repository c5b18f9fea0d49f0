// LIBS: vw_server
// What the admission spends on a piece of body when the bodies' total is full
// and nothing may give way: --holders addresses, each with one body arriving
// at a player's pace and a few connections doing something else, hold every
// byte of the total; a newcomer's body, also at that pace, asks for room
// again and again (refused each time: no one may give way). Prints the time
// an answer took. Work that grows with the holders shows as a time that
// grows with --holders; the event loop, which every request goes through,
// spends it.
//   bodyroom_bench [--holders 100,1000,10000] [--asks 20000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "admission.h"

namespace {

using Clock = Admission::Clock;
const size_t PIECE = 64 * 1024;
const int OTHERS_AN_ADDRESS = 3;

// Microseconds an answer took, with `holders` addresses holding the total.
double answer(size_t holders, size_t asks) {
    Admission::Limits l;
    l.connections = holders * (OTHERS_AN_ADDRESS + 1) + 1;
    l.connectionsPerAddress = OTHERS_AN_ADDRESS + 1;
    l.heldBackPerAddress = 1;
    l.heldBackMost = 1;
    l.bodies = holders * PIECE;
    l.bodiesPerAddress = 4 * PIECE;
    Admission a(l);
    const Clock::time_point t0 = Clock::now();
    Admission::Id id = 0;
    for (size_t i = 0; i < holders; ++i) {
        const std::string key = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                std::to_string(i % 256);
        // Connections working on a request or writing a reply: none may give
        // way in the bodies.
        for (int k = 0; k < OTHERS_AN_ADDRESS; ++k) {
            a.connect(++id, key, false, t0);
            a.stage(id, k == 0 ? Admission::Stage::Working : Admission::Stage::Writing, t0);
        }
        a.connect(++id, key, false, t0);
        a.stage(id, Admission::Stage::Arriving, t0);
        a.body(id, PIECE, true, t0);
    }
    const Admission::Id newcomer = ++id;
    a.connect(newcomer, "192.168.0.1", false, t0);
    a.stage(newcomer, Admission::Stage::Arriving, t0);
    // Within the bodies' first second: every one of them keeps pace.
    const Clock::time_point now = t0 + std::chrono::milliseconds(500);
    size_t refused = 0;
    const auto start = Clock::now();
    for (size_t i = 0; i < asks; ++i) refused += a.body(newcomer, 1024, true, now).verdict != Admission::Verdict::Yes;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(asks);
    if (refused != asks) std::fprintf(stderr, "bodyroom_bench: %zu of %zu asks found room\n", asks - refused, asks);
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes = {100, 1000, 10000};
    size_t asks = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--holders")) {
            sizes.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::strtoul(n.c_str(), nullptr, 10));
        } else if (!std::strcmp(argv[i], "--asks")) {
            asks = std::strtoul(argv[i + 1], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: bodyroom_bench [--holders N,N,...] [--asks N]\n");
            return 2;
        }
    }
    std::printf("%8s %12s %14s\n", "holders", "connections", "us an answer");
    for (size_t n : sizes)
        std::printf("%8zu %12zu %14.2f\n", n, n * (OTHERS_AN_ADDRESS + 1), answer(n, asks));
    return 0;
}
