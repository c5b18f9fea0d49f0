#pragma once
// Argon2id (libsodium's crypto_pwhash_str) over the 16-byte password digest the
// client sends, so the store never holds anything the client could send again.
// Each hash takes `memLimit` bytes while it runs, so only `atOnce` run at a
// time: a burst of logins waits instead of exhausting memory.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

struct PasswordSettings {
    // libsodium's interactive settings (2 passes, 64 MiB) by default; the
    // operator may raise them; tests lower them to the minimum.
    unsigned long long opsLimit;
    size_t memLimit;
    int atOnce = 2;
    PasswordSettings();
    // The least libsodium allows: for tests only.
    static PasswordSettings fastForTests();
};

class PasswordHasher {
public:
    explicit PasswordHasher(const PasswordSettings& settings);
    // False when hashing failed (out of memory).
    bool hash(const unsigned char digest[16], std::string& out);
    bool verify(const std::string& stored, const unsigned char digest[16]);
    // True when `stored` was made with other settings than the current ones.
    bool needsRehash(const std::string& stored);
    // Spends the time of a verification without an account, so an unknown name
    // answers as slowly as a wrong password.
    void verifyNothing(const unsigned char digest[16]);

private:
    class Slot;
    PasswordSettings settings;
    std::mutex lock;
    std::condition_variable freed;
    int running = 0;
    std::string dummy;  // a hash of nothing anyone knows
};
