// LIBS: vw_server
// What the admission spends on a piece of body when the bodies' total is
// full: --holders addresses, each with one body arriving and three
// connections doing something else (a request worked on, replies written),
// hold every byte of the total. Two askers, --asks times each: a holder past
// its share (refused: it may take no one's place), and a newcomer within its
// share (the newest body of the largest holder past its share gives way;
// that holder then starts its body again, so the total stays full). Prints
// the time an answer took: work that grows with the holders shows as a time
// that grows with --holders, spent on the event loop every request goes
// through.
//   bodyroom_bench [--holders 100,1000,10000] [--asks 20000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "admission.h"

namespace {

using Clock = std::chrono::steady_clock;
const size_t PIECE = 64 * 1024;
const int OTHERS_AN_ADDRESS = 3;

struct Times {
    double refusedUs = 0;
    double gaveWayUs = 0;
};

// Microseconds an answer took, with `holders` addresses holding the total.
Times answer(size_t holders, size_t asks) {
    Admission::Limits l;
    l.connections = holders * (OTHERS_AN_ADDRESS + 2) + 2;
    l.connectionsPerAddress = OTHERS_AN_ADDRESS + 2;
    l.heldBackPerAddress = 1;
    l.heldBackMost = 1;
    l.bodies = holders * PIECE;
    l.bodiesPerAddress = 4 * PIECE;
    Admission a(l);
    Admission::Id id = 0;
    std::unordered_map<Admission::Id, std::string> keyOf;
    for (size_t i = 0; i < holders; ++i) {
        const std::string key = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                std::to_string(i % 256);
        // Connections working on a request or writing a reply: none may give
        // way in the bodies.
        for (int k = 0; k < OTHERS_AN_ADDRESS; ++k) {
            a.connect(++id, key, false);
            a.stage(id, k == 0 ? Admission::Stage::Working : Admission::Stage::Writing);
        }
        a.connect(++id, key, false);
        a.stage(id, Admission::Stage::Arriving);
        a.body(id, PIECE, true);
        keyOf[id] = key;
    }
    Times t;
    // A holder asking for more: past its share.
    const Admission::Id holder = id;
    size_t wrong = 0;
    auto start = Clock::now();
    for (size_t i = 0; i < asks; ++i)
        wrong += a.body(holder, 1024, true).verdict != Admission::Verdict::TotalFull;
    t.refusedUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(asks);
    // A newcomer within its share: a body gives way to each of its pieces,
    // and its address starts another (unmeasured), which takes the bytes
    // back once the newcomer's piece is done.
    const Admission::Id newcomer = ++id;
    a.connect(newcomer, "192.168.0.1", false);
    a.stage(newcomer, Admission::Stage::Arriving);
    Clock::duration spent{};
    for (size_t i = 0; i < asks; ++i) {
        start = Clock::now();
        const Admission::Decision d = a.body(newcomer, 1024, true);
        spent += Clock::now() - start;
        if (d.verdict != Admission::Verdict::GiveWay ||
            a.body(newcomer, 1024, true).verdict != Admission::Verdict::Yes) {
            ++wrong;
            continue;
        }
        a.bodyDone(newcomer);
        const std::string key = keyOf.at(d.yields);
        keyOf.erase(d.yields);
        a.close(d.yields);
        a.connect(++id, key, false);
        a.stage(id, Admission::Stage::Arriving);
        a.body(id, PIECE, true);
        keyOf[id] = key;
    }
    t.gaveWayUs = std::chrono::duration<double, std::micro>(spent).count() / double(asks);
    if (wrong) std::fprintf(stderr, "bodyroom_bench: %zu of %zu answers not as expected\n", wrong, 2 * asks);
    return t;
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
    std::printf("%8s %12s %18s %18s\n", "holders", "connections", "us refused", "us given way");
    for (size_t n : sizes) {
        const Times t = answer(n, asks);
        std::printf("%8zu %12zu %18.2f %18.2f\n", n, n * (OTHERS_AN_ADDRESS + 1), t.refusedUs, t.gaveWayUs);
    }
    return 0;
}
