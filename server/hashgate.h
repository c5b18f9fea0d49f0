#pragma once
// The places for password hashes: `atOnce` may run, `waiting` more may wait
// for a place, each at most `waitMilliseconds`. A caller past that is turned
// away at once. It bounds the memory of the hashes for any caller; the
// server's logins reach it from as many threads as it has places, so there
// they never wait here.
#include <condition_variable>
#include <mutex>

class HashGate {
public:
    HashGate(int atOnce, int waiting, int waitMilliseconds);

    // Holds a place while it lives; false when none came in time (or the
    // waiting room was full), and then holds nothing.
    class Pass {
    public:
        explicit Pass(HashGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return entered; }

    private:
        HashGate& gate;
        bool entered;
    };

private:
    bool enter();
    void leave();

    const int atOnce;
    const int maxWaiting;
    const int waitMilliseconds;
    std::mutex lock;
    std::condition_variable freed;
    int running = 0;
    int waiting = 0;
};
